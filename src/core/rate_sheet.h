#pragma once
// Reads the bank's comma-separated rate sheet into rows of tracked currencies.
//
// Leading U+FEFF marks are skipped, lines end at LF (a CR right before it goes
// with it), the first line is a header and is not read, every comma separates a
// field, and a record needs at least 14 fields. Column 0 (trimmed) must be a
// tracked code in exact case; column 13 (trimmed) is the spot selling rate.
// Records that do not qualify are skipped; the caller decides what an empty
// result means. Rows come back in table order, duplicates kept in sheet order.

#include <string_view>
#include <vector>

#include "core/rates.h"

[[nodiscard]] std::vector<RateRow> parse_rate_sheet(std::string_view sheet);
