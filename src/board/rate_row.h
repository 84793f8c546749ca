#pragma once
// One row of the card: currency block, converter, copy cell.

#include <optional>
#include <string>
#include <unordered_map>

#include "core/copy_confirmation.h"
#include "core/palette.h"
#include "core/rates.h"

class FrameContext;

void show_currency_block(const RateRow& row, const Palette& palette, FrameContext& ctx);

void show_rate_row(const RateRow& row, std::unordered_map<std::string, std::string>& amounts,
                   std::optional<LastCopy>& last_copy, const Palette& palette, FrameContext& ctx);
