#pragma once
// The code points the font step bakes: ASCII, Latin-1, the symbols the program
// uses, and every character of its own texts, collected from the texts; and
// the characters typed into the amount fields beyond those, which are baked
// as they appear.

#include <cstddef>
#include <optional>
#include <set>
#include <utility>
#include <string_view>
#include <vector>

// Sorted, merged inclusive ranges as a flat list [first, last, first, last, ...]
// followed by a terminating 0, the shape the toolkit's glyph-range tables take.
[[nodiscard]] std::vector<char32_t> glyph_ranges_for(const std::vector<std::string_view>& texts);

// The ranges for all of the program's texts.
[[nodiscard]] std::vector<char32_t> used_glyph_ranges();

// The ranges for just the characters of `text` and the replacement
// character, for a style that only ever draws those.
[[nodiscard]] std::vector<char32_t> glyph_ranges_of(std::string_view text);

// Whether `ranges`, in the shape above, hold `c`.
[[nodiscard]] bool ranges_hold(const std::vector<char32_t>& ranges, char32_t c);

// `ranges` with the code points of `extra` added, in the same shape.
[[nodiscard]] std::vector<char32_t> with_code_points(const std::vector<char32_t>& ranges,
                                                     const std::set<char32_t>& extra);

// The typed code points the atlas has been asked for, beyond `baked` (ranges
// in the shape above). A take is bounded so that a paste of thousands of new
// characters is baked over several frames instead of freezing one; each code
// point is asked for once, whether or not the font has a glyph for it.
class TypedGlyphs {
 public:
  explicit TypedGlyphs(std::vector<char32_t> baked_ranges) : baked(std::move(baked_ranges)) {}

  // Takes up to `limit` code points of `texts`, in the order they appear,
  // that neither `baked` nor an earlier take holds. Returns how many it took.
  std::size_t take(const std::vector<std::string_view>& texts, std::size_t limit);

  // Whether the last take left new code points for a later one.
  [[nodiscard]] bool more_waiting() const { return waiting; }
  [[nodiscard]] const std::set<char32_t>& taken() const { return asked; }

 private:
  std::vector<char32_t> baked;
  std::set<char32_t> asked;
  bool waiting = false;
  // A digest of the texts the last take read to their end.
  std::optional<std::size_t> read_through;
};
