// Arbitrary amount text and rate through the converter. The input is
// "RATE\nAMOUNT" (the rate read by strtod, so hexadecimal floats reach every
// double) or, without a line feed, an amount at the USD rate of the test sheet.
// Checked: "NT$ --" exactly when there is no value; otherwise the grouped
// pattern NT$ (-)?\d{1,3}(,\d{3})* without leading zeros or "-0"; the value is
// the reference amount times the rate; the shown number is the value rounded
// half away from zero with saturation, and the clipboard text is that number.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "core/conversion.h"
#include "fuzz_support.h"

using fuzz_support::check;

namespace {

constexpr std::string_view no_result = "NT$ --";
constexpr std::string_view prefix = "NT$ ";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// NT$ (-)?(\d{1,3})(,\d{3})*, and on success the number without prefix and commas.
std::optional<std::string> shown_number(std::string_view text) {
  if (text.substr(0, prefix.size()) != prefix) return std::nullopt;
  text.remove_prefix(prefix.size());
  std::string plain;
  if (!text.empty() && text.front() == '-') {
    plain.push_back('-');
    text.remove_prefix(1);
  }
  std::size_t head = 0;
  while (head < text.size() && is_digit(text[head])) ++head;
  if (head < 1 || head > 3) return std::nullopt;
  plain.append(text.substr(0, head));
  for (std::size_t i = head; i < text.size(); i += 4) {
    if (text.size() - i < 4 || text[i] != ',') return std::nullopt;
    for (std::size_t k = 1; k < 4; ++k) {
      if (!is_digit(text[i + k])) return std::nullopt;
    }
    plain.append(text.substr(i + 1, 3));
  }
  return plain;
}

std::string strip_commas_and_white_space(std::string_view amount) {
  // Removing code points needs valid text; ill-formed bytes are kept as they
  // are, and any of them makes the number unreadable either way.
  std::string out;
  for (std::size_t pos = 0; pos < amount.size();) {
    const std::size_t n = fuzz_support::well_formed_length(amount, pos);
    if (n == 0) {
      out.push_back(amount[pos++]);
      continue;
    }
    const std::string_view piece = amount.substr(pos, n);
    const char32_t c = fuzz_support::code_points(piece)[0];
    if (c != U',' && !fuzz_support::white_space(c)) out.append(piece);
    pos += n;
  }
  return out;
}

std::int64_t expected_whole(double value) {
  constexpr double two_to_63 = 9223372036854775808.0;
  if (std::isnan(value)) return 0;
  if (value >= two_to_63) return std::numeric_limits<std::int64_t>::max();
  if (value <= -two_to_63) return std::numeric_limits<std::int64_t>::min();
  return std::llround(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  double rate = 32.425;
  if (const std::size_t line_feed = input.find('\n'); line_feed != std::string_view::npos) {
    const std::string rate_text(input.substr(0, line_feed));
    rate = std::strtod(rate_text.c_str(), nullptr);
    input.remove_prefix(line_feed + 1);
  }

  const Conversion conversion = convert_amount(input, rate);
  check((conversion.text == no_result) == !conversion.value.has_value(), "\"NT$ --\" without the value missing");

  const std::string cleaned = strip_commas_and_white_space(input);
  check(clean_amount_text(input) == cleaned, "clean_amount_text keeps or drops the wrong characters");
  const std::optional<double> amount = cleaned.empty() ? std::nullopt : fuzz_support::reference_number(cleaned);
  const bool has_result = amount.has_value() && !std::isnan(rate);
  check(conversion.value.has_value() == has_result, "result present or absent against the reference");
  if (!has_result) return 0;

  check(fuzz_support::same_double(*conversion.value, *amount * rate), "value is not amount times rate");
  const std::optional<std::string> shown = shown_number(conversion.text);
  check(shown.has_value(), "text does not match NT$ (-)?(\\d{1,3})(,\\d{3})*");
  const std::string_view digits = std::string_view(*shown).substr(shown->front() == '-' ? 1 : 0);
  check(digits == "0" || digits.front() != '0', "leading zero in the shown number");
  check(*shown != "-0", "negative zero shown with a sign");
  check(*shown == std::to_string(expected_whole(*conversion.value)), "shown number is not the rounded value");
  check(clipboard_text(*conversion.value) == *shown, "clipboard text differs from the shown number");
  check(round_to_whole_dollars(*conversion.value) == expected_whole(*conversion.value), "rounding differs");
  return 0;
}
