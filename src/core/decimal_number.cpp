#include "core/decimal_number.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

#include "core/ascii_text.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The shape of a decimal literal that passed the syntax check, enough to tell
// an overflow from an underflow when from_chars reports the value out of range.
struct DecimalShape {
  bool valid = false;
  // Position of the first nonzero mantissa digit relative to the decimal
  // point plus the written exponent, saturated: > 0 means "at least 1".
  std::int64_t magnitude = 0;
};

DecimalShape check_decimal(std::string_view text) {
  // Far beyond any text length, so saturating never changes the sign.
  constexpr std::int64_t saturation = 1'000'000'000'000'000;
  std::size_t i = 0;
  std::size_t integer_digits = 0;
  std::size_t fraction_digits = 0;
  std::int64_t magnitude = 0;
  bool seen_nonzero = false;

  for (; i < text.size() && is_digit(text[i]); ++i, ++integer_digits) {
    if (text[i] != '0') seen_nonzero = true;
    if (seen_nonzero && magnitude < saturation) ++magnitude;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    for (; i < text.size() && is_digit(text[i]); ++i, ++fraction_digits) {
      if (seen_nonzero) continue;
      if (text[i] != '0') {
        seen_nonzero = true;
      } else if (magnitude > -saturation) {
        --magnitude;
      }
    }
  }
  if (integer_digits + fraction_digits == 0) return {};

  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative_exponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      negative_exponent = text[i] == '-';
      ++i;
    }
    std::int64_t exponent = 0;
    std::size_t exponent_digits = 0;
    for (; i < text.size() && is_digit(text[i]); ++i, ++exponent_digits) {
      if (exponent < saturation) exponent = exponent * 10 + (text[i] - '0');
    }
    if (exponent_digits == 0) return {};
    magnitude += negative_exponent ? -exponent : exponent;
  }
  if (i != text.size()) return {};
  return {true, magnitude};
}

}  // namespace

std::optional<double> read_decimal_number(std::string_view text) {
  bool negative = false;
  std::string_view body = text;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  const double sign = negative ? -1.0 : 1.0;

  if (equals_ignoring_ascii_case(body, "inf") || equals_ignoring_ascii_case(body, "infinity")) {
    return std::copysign(std::numeric_limits<double>::infinity(), sign);
  }
  if (equals_ignoring_ascii_case(body, "nan")) {
    return std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);
  }

  // from_chars alone would also take "nan(...)" and hexadecimal-looking
  // forms under other formats, so the syntax is decided above and here.
  const DecimalShape shape = check_decimal(body);
  if (!shape.valid) return std::nullopt;

  double value = 0.0;
  const char* first = body.data();
  const char* last = body.data() + body.size();
  const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Out of range only happens far beyond 1e308 or below the smallest
    // subnormal, so the written magnitude decides which way it went.
    value = shape.magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || end != last) {
    return std::nullopt;
  }
  return std::copysign(value, sign);
}
