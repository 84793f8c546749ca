#pragma once
// The texts and states the board controls show, decided without drawing.

#include <optional>
#include <string>
#include <vector>

#include "core/rates.h"

// The rate with exactly four decimals, nearest (ties to even), no grouping;
// "--" when the rate is missing (NaN); "inf" or "-inf" when infinite.
[[nodiscard]] std::string format_rate_label(double rate);

// The rows the card shows: the snapshot's rows as they are, or the three
// placeholders (tracked currencies with a NaN rate) while there is none.
[[nodiscard]] std::vector<RateRow> rows_to_show(const std::optional<RateSnapshot>& snapshot);
[[nodiscard]] std::vector<RateRow> placeholder_rows();

// The status line's text: the first matching case of error, loading and
// update time wins; none when there is nothing to say.
struct StatusText {
  std::string text;
  bool is_error = false;
};
[[nodiscard]] std::optional<StatusText> status_text(const std::optional<std::string>& error, bool loading,
                                                    const std::optional<RateSnapshot>& snapshot);
