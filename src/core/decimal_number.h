#pragma once
// The one decimal-number reader shared by the rate sheet and the amount field.
//
// Accepted, and nothing else: an optional "+" or "-"; then either a decimal
// mantissa (ASCII digits with at most one ".", at least one digit in all),
// optionally followed by "e" or "E", an optional sign and one or more digits;
// or one of the words inf, infinity, nan in any letter case. The value is the
// correctly rounded double; too large becomes an infinity of its sign, too
// small a zero of its sign.

#include <optional>
#include <string_view>

[[nodiscard]] std::optional<double> read_decimal_number(std::string_view text);
