#pragma once
// The texts and states the board controls show, decided without drawing.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/rates.h"

// The rate with exactly four decimals, nearest (ties to even), no grouping;
// "--" when the rate is missing (NaN); "inf" or "-inf" when infinite.
[[nodiscard]] std::string format_rate_label(double rate);

// The rows the card shows: the snapshot's rows as they are, in place, or the
// three placeholders (tracked currencies with a NaN rate) while there is
// none. The view lasts as long as the snapshot it shows.
[[nodiscard]] std::span<const RateRow> rows_to_show(const std::optional<RateSnapshot>& snapshot);
std::span<const RateRow> rows_to_show(std::optional<RateSnapshot>&&) = delete;  // would view a temporary
[[nodiscard]] std::vector<RateRow> placeholder_rows();

// The status line's text: the first matching case of error, loading and
// update time wins; none when there is nothing to say.
struct StatusText {
  std::string text;
  bool is_error = false;
};
[[nodiscard]] std::optional<StatusText> status_text(const std::optional<std::string>& error, bool loading,
                                                    const std::optional<RateSnapshot>& snapshot);
