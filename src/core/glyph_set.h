#pragma once
// The code points the font step bakes: ASCII, Latin-1, the symbols the program
// uses, and every character of its own texts, collected from the texts.

#include <string_view>
#include <vector>

// Sorted, merged inclusive ranges as a flat list [first, last, first, last, ...]
// followed by a terminating 0, the shape the toolkit's glyph-range tables take.
[[nodiscard]] std::vector<char32_t> glyph_ranges_for(const std::vector<std::string_view>& texts);

// The ranges for all of the program's texts.
[[nodiscard]] std::vector<char32_t> used_glyph_ranges();
