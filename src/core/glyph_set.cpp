#include "core/glyph_set.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "core/ui_texts.h"
#include "core/unicode.h"

namespace {

using GlyphRange = std::pair<char32_t, char32_t>;

// Always baked: printable ASCII and Latin-1 for error texts and typed input,
// and the symbols the program composes on its own.
constexpr GlyphRange base_ranges[] = {
    {0x0020, 0x007E},  // ASCII
    {0x00A0, 0x00FF},  // Latin-1
    {0x2026, 0x2026},  // horizontal ellipsis
    {0x2192, 0x2192},  // rightwards arrow
    {0xFF1A, 0xFF1A},  // full-width colon
    {0xFFFD, 0xFFFD},  // replacement character
};

// What the toolkit draws for a character the font lacks.
constexpr char32_t replacement_character = 0xFFFD;

// Sorted, overlapping or adjacent ranges joined, flattened and terminated.
std::vector<char32_t> flatten(std::vector<GlyphRange> ranges) {
  std::sort(ranges.begin(), ranges.end());
  std::vector<char32_t> flat;
  for (const GlyphRange& range : ranges) {
    if (!flat.empty() && range.first <= flat.back() + 1) {
      flat.back() = std::max(flat.back(), range.second);
    } else {
      flat.push_back(range.first);
      flat.push_back(range.second);
    }
  }
  flat.push_back(0);
  return flat;
}

void add_code_points(std::string_view text, std::vector<GlyphRange>& ranges) {
  std::size_t pos = 0;
  while (const std::optional<char32_t> c = next_code_point(text, pos)) {
    // 0 terminates the toolkit's table, so it can never be a range bound.
    if (*c != 0) ranges.emplace_back(*c, *c);
  }
}

}  // namespace

std::vector<char32_t> glyph_ranges_for(const std::vector<std::string_view>& texts) {
  std::vector<GlyphRange> ranges(std::begin(base_ranges), std::end(base_ranges));
  for (const std::string_view text : texts) add_code_points(text, ranges);
  return flatten(std::move(ranges));
}

std::vector<char32_t> glyph_ranges_of(std::string_view text) {
  std::vector<GlyphRange> ranges{{replacement_character, replacement_character}};
  add_code_points(text, ranges);
  return flatten(std::move(ranges));
}

std::vector<char32_t> used_glyph_ranges() {
  const auto texts = all_ui_texts();
  return glyph_ranges_for(std::vector<std::string_view>(texts.begin(), texts.end()));
}

bool ranges_hold(const std::vector<char32_t>& ranges, char32_t c) {
  // Pairs are sorted and disjoint: find the first range ending at or after c.
  std::size_t low = 0;
  std::size_t high = ranges.size() / 2;
  while (low < high) {
    const std::size_t mid = (low + high) / 2;
    if (ranges[2 * mid + 1] < c) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low < ranges.size() / 2 && ranges[2 * low] <= c;
}

std::vector<char32_t> with_code_points(const std::vector<char32_t>& ranges, const std::set<char32_t>& extra) {
  std::vector<GlyphRange> pairs;
  for (std::size_t i = 0; i + 1 < ranges.size() && ranges[i] != 0; i += 2) pairs.emplace_back(ranges[i], ranges[i + 1]);
  for (const char32_t c : extra) {
    if (c != 0) pairs.emplace_back(c, c);
  }
  return flatten(std::move(pairs));
}

std::size_t TypedGlyphs::take(const std::vector<std::string_view>& texts, std::size_t limit) {
  // Texts already read through to the end need no second reading: the
  // fields are read every frame, and may hold a paste of a million characters.
  std::size_t digest = texts.size();
  for (const std::string_view text : texts) digest = digest * 31 + std::hash<std::string_view>{}(text);
  if (!waiting && digest == read_through) return 0;

  std::size_t taken = 0;
  waiting = false;
  for (const std::string_view text : texts) {
    std::size_t pos = 0;
    while (const std::optional<char32_t> c = next_code_point(text, pos)) {
      if (*c == 0 || ranges_hold(baked, *c) || asked.contains(*c)) continue;
      if (taken == limit) {
        waiting = true;
        return taken;
      }
      asked.insert(*c);
      ++taken;
    }
  }
  read_through = digest;
  return taken;
}
