#include "core/conversion.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "core/decimal_number.h"
#include "core/ui_texts.h"
#include "core/unicode.h"

std::string clean_amount_text(std::string_view text) {
  std::string cleaned;
  cleaned.reserve(text.size());
  // The text runs between left-out characters are copied whole. ASCII needs
  // no decoding, so an amount of a million digits costs one pass and a copy.
  std::size_t run_start = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const auto byte = static_cast<unsigned char>(text[pos]);
    bool left_out = false;
    if (byte < 0x80) {
      ++pos;
      // ASCII White_Space lies at or below the space character.
      left_out = byte == ',' || (byte <= 0x20 && is_white_space(byte));
    } else {
      const char32_t c = *next_code_point(text, pos);
      left_out = is_white_space(c);
    }
    // The original bytes are kept, so even an ill-formed byte passes through
    // unchanged and makes the number unreadable rather than silently vanishing.
    if (left_out) {
      cleaned.append(text.substr(run_start, start - run_start));
      run_start = pos;
    }
  }
  cleaned.append(text.substr(run_start));
  return cleaned;
}

std::string group_thousands(std::string_view digits) {
  std::string grouped;
  grouped.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (digits.size() - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(digits[i]);
  }
  return grouped;
}

std::int64_t round_to_whole_dollars(double value) {
  if (std::isnan(value)) return 0;
  // 2^63 is exact as a double while INT64_MAX is not; every double at or above
  // it saturates, and -2^63 itself still converts exactly.
  constexpr double two_to_63 = 9223372036854775808.0;
  // Halves away from zero from the exact fraction: MinGW-w64's std::round
  // adds 0.5 first and so takes 0.49999999999999994 up to 1.
  const double whole = std::trunc(value);
  const double rounded = std::fabs(value - whole) >= 0.5 ? whole + std::copysign(1.0, value) : whole;
  if (rounded >= two_to_63) return std::numeric_limits<std::int64_t>::max();
  if (rounded < -two_to_63) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(rounded);
}

Conversion convert_amount(std::string_view amount_text, double rate) {
  const std::string cleaned = clean_amount_text(amount_text);
  if (cleaned.empty()) return {std::string(ui_text::no_result), std::nullopt};
  const std::optional<double> amount = read_decimal_number(cleaned);
  if (!amount || std::isnan(rate)) return {std::string(ui_text::no_result), std::nullopt};

  const double value = *amount * rate;
  const std::int64_t whole = round_to_whole_dollars(value);
  // The magnitude as unsigned, so that INT64_MIN has one too.
  const std::uint64_t magnitude =
      whole < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(whole) : static_cast<std::uint64_t>(whole);
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, magnitude);

  std::string text(ui_text::result_prefix);
  if (whole < 0) text.push_back('-');
  text += group_thousands(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
  return {std::move(text), value};
}

std::string clipboard_text(double value) { return std::to_string(round_to_whole_dollars(value)); }
