#pragma once
// The fixed, ordered table of the currencies the board shows. Its order is the
// order of the rows everywhere: in the parsed sheet, the placeholders and the card.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

struct TrackedCurrency {
  std::string_view code;  // ISO 4217, three ASCII letters
  std::string_view name;  // display name, UTF-8
};

inline constexpr std::array<TrackedCurrency, 3> tracked_currencies{{
    {"USD", "美元"},
    {"JPY", "日幣"},
    {"EUR", "歐元"},
}};

// Position of `code` in the table, compared byte for byte; none for any other code.
constexpr std::optional<std::size_t> tracked_index(std::string_view code) {
  for (std::size_t i = 0; i < tracked_currencies.size(); ++i) {
    if (tracked_currencies[i].code == code) return i;
  }
  return std::nullopt;
}
