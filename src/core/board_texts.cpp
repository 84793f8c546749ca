/*
 * Decides what the board shows from the rates, the snapshot and the fetch state. Without a
 * snapshot the rows carry NaN rates, which the rate formatter turns into the missing-rate text.
 */
#include "core/board_texts.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "core/tracked_currency.h"
#include "core/ui_texts.h"

std::string format_rate_label(double rate) {
  if (std::isnan(rate)) return std::string(ui_text::missing_rate);
  if (std::isinf(rate)) return rate > 0 ? "inf" : "-inf";
  // to_chars with a precision rounds the exact binary value, ties to even;
  // the largest double needs 309 integer digits.
  char text[400];
  // Sign, 309 digits, point and four decimals need 315 characters, so the buffer cannot run out. A
  // tie such as 0.03125 gives 0.0312.
  const auto result = std::to_chars(text, text + sizeof text, rate, std::chars_format::fixed, 4);
  return std::string(text, static_cast<std::size_t>(result.ptr - text));
}

std::vector<RateRow> placeholder_rows() {
  std::vector<RateRow> rows;
  rows.reserve(tracked_currencies.size());
  for (const TrackedCurrency& currency : tracked_currencies) {
    rows.push_back(RateRow{std::string(currency.code), std::string(currency.name),
                           std::numeric_limits<double>::quiet_NaN()});
  }
  return rows;
}

std::span<const RateRow> rows_to_show(const std::optional<RateSnapshot>& snapshot) {
  // Built once; a constant, shared by every frame without a snapshot.
  static const std::vector<RateRow> placeholders = placeholder_rows();
  if (snapshot) return snapshot->rows;
  // Static storage keeps this span valid after the return.
  return placeholders;
}

std::optional<StatusText> status_text(const std::optional<std::string>& error, bool loading,
                                      const std::optional<RateSnapshot>& snapshot) {
  // An error outranks loading, so it hides a running fetch until the caller clears it.
  if (error) return StatusText{std::string(ui_text::failed_prefix) + *error, true};
  // While loading, the update time is hidden even if a snapshot exists.
  if (loading) return StatusText{std::string(ui_text::loading), false};
  if (snapshot) return StatusText{std::string(ui_text::updated_prefix) + snapshot->updated_at, false};
  return std::nullopt;
}
