#pragma once
// Amount conversion into New Taiwan dollars and the texts derived from it.
// Pure functions: the board calls them every frame and the tests call them
// directly.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One row's converter result. `value` (amount x rate, unrounded) is present
// exactly when `text` is not "NT$ --".
struct Conversion {
  std::string text;
  std::optional<double> value;
};

// Copy of `text` without commas and White_Space characters.
[[nodiscard]] std::string clean_amount_text(std::string_view text);

// "1234567" -> "1,234,567": a comma before every third digit from the right
// that has digits in front of it.
[[nodiscard]] std::string group_thousands(std::string_view digits);

// Nearest integer, halves away from zero, converted to int64 with saturation;
// NaN gives 0.
[[nodiscard]] std::int64_t round_to_whole_dollars(double value);

// The converter: amount text and rate to the shown text and value.
[[nodiscard]] Conversion convert_amount(std::string_view amount_text, double rate);

// The clipboard text for a converted amount: the same rounded integer as the
// shown text, in plain decimal ("-" for negatives, no grouping, no prefix).
[[nodiscard]] std::string clipboard_text(double value);
