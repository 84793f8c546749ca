/*
 * Checks lists of code point ranges kept as one flat vector: first and last code point in pairs,
 * both ends included, closed by a single 0. Lists made from texts, or by adding code points to an
 * existing list, are compared value by value where they are short. For the longer list of all
 * interface texts, two helpers check its shape and its members instead. The TypedGlyphs test runs
 * on one object whose later answers depend on what earlier calls took, so its steps must stay in
 * order.
 */
#include "core/glyph_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ui_texts.h"
#include "core/unicode.h"

namespace {

// Walks the pairs from the front and needs no sorted input. The bound i + 1 < size leaves out the
// closing 0, which has no partner, so 0 itself is not covered by it.
bool covers(const std::vector<char32_t>& flat, char32_t c) {
  for (std::size_t i = 0; i + 1 < flat.size(); i += 2) {
    if (flat[i] <= c && c <= flat[i + 1]) return true;
  }
  return false;
}

// An odd size means whole pairs plus the terminator. The emptiness check comes first because
// back() on an empty vector is undefined. A failed ASSERT leaves only this helper, and the calling
// test goes on.
void expect_sorted_merged_terminated(const std::vector<char32_t>& flat) {
  ASSERT_FALSE(flat.empty());
  ASSERT_EQ(flat.size() % 2, 1u);
  EXPECT_EQ(flat.back(), 0u);
  for (std::size_t i = 0; i + 1 < flat.size(); i += 2) {
    EXPECT_NE(flat[i], 0u);
    EXPECT_LE(flat[i], flat[i + 1]) << i;
    // Adjacent ranges would have been merged, so a gap of at least one remains.
    if (i + 2 < flat.size() - 1) {
      // With 0x20 to 0x7E followed by a range from 0x7F, this compares 0x7F > 0x7F and fails; a
      // start of 0x80 passes.
      EXPECT_GT(flat[i + 2], flat[i + 1] + 1) << i;
    }
  }
}

TEST(GlyphRangesFor, AlwaysCoversTheBaseSetAndMergesNeighbours) {
  const std::vector<char32_t> base = glyph_ranges_for({});
  EXPECT_EQ(base, (std::vector<char32_t>{0x20, 0x7E, 0xA0, 0xFF, 0x2026, 0x2026, 0x2192, 0x2192, 0xFF1A, 0xFF1A,
                                         0xFFFD, 0xFFFD, 0}));

  // 一 U+4E00, 丁 U+4E01 and 七 U+4E03, given out of order and twice: two ranges.
  // ASCII and U+2193 (↓) join the ranges they touch.
  const std::vector<char32_t> merged = glyph_ranges_for({"七一a", "丁\xE2\x86\x93七"});
  // 0x4E02 is not asked for, so 0x4E03 starts a range of its own. The letter a (0x61) already lies
  // within 0x20 to 0x7E and adds nothing.
  EXPECT_EQ(merged, (std::vector<char32_t>{0x20, 0x7E, 0xA0, 0xFF, 0x2026, 0x2026, 0x2192, 0x2193, 0x4E00, 0x4E01,
                                           0x4E03, 0x4E03, 0xFF1A, 0xFF1A, 0xFFFD, 0xFFFD, 0}));
  expect_sorted_merged_terminated(merged);
}

TEST(UsedGlyphRanges, CoversEveryCharacterOfEveryText) {
  const std::vector<char32_t> flat = used_glyph_ranges();
  expect_sorted_merged_terminated(flat);
  for (const std::string_view text : all_ui_texts()) {
    // next_code_point moves pos forward, so it has to start at 0 again for each text.
    std::size_t pos = 0;
    while (const auto c = next_code_point(text, pos)) {
      EXPECT_TRUE(covers(flat, *c)) << std::string(text) << " U+" << std::hex << static_cast<unsigned>(*c);
    }
  }
  EXPECT_FALSE(covers(flat, 0x4E00));  // nothing beyond what the texts use
}

TEST(AllUiTexts, ListsTheBoardTextsAndCurrencyNames) {
  const auto texts = all_ui_texts();
  for (const std::string_view wanted : {ui_text::subtitle, ui_text::copied, ui_text::loading, ui_text::refresh,
                                        ui_text::empty_sheet, std::string_view("美元"), std::string_view("日幣"),
                                        std::string_view("歐元")}) {
    EXPECT_NE(std::find(texts.begin(), texts.end(), wanted), texts.end()) << std::string(wanted);
  }
  for (const std::string_view text : texts) EXPECT_FALSE(text.empty());
}

}  // namespace

namespace {

TEST(RangesHold, FindsCodePointsInsideAndAtTheEdgesOfEachRange) {
  const std::vector<char32_t> flat{0x20, 0x7E, 0x4E00, 0x4E00, 0xFF10, 0xFF19, 0};
  for (const char32_t c : {0x20, 0x41, 0x7E, 0x4E00, 0xFF10, 0xFF15, 0xFF19}) {
    EXPECT_TRUE(ranges_hold(flat, c)) << std::hex << static_cast<unsigned>(c);
  }
  // 0 stands in the list as its terminator but must not be found; 0x10000 lies past the last
  // range.
  for (const char32_t c : {0x0, 0x1F, 0x7F, 0x4DFF, 0x4E01, 0xFF0F, 0xFF1A, 0x10000}) {
    EXPECT_FALSE(ranges_hold(flat, c)) << std::hex << static_cast<unsigned>(c);
  }
  EXPECT_FALSE(ranges_hold({0}, 0x20));
}

TEST(WithCodePoints, AddsSingleCodePointsAndJoinsNeighbours) {
  const std::vector<char32_t> base{0x20, 0x7E, 0x4E00, 0x4E00, 0};
  EXPECT_EQ(with_code_points(base, {}), base);
  // 0x7F extends the first range and 0x4E01 the second, 0x4E03 stands alone, and 0x41 was already
  // held.
  const std::vector<char32_t> joined = with_code_points(base, {0x7F, 0x4E01, 0x4E03, 0x41});
  EXPECT_EQ(joined, (std::vector<char32_t>{0x20, 0x7F, 0x4E00, 0x4E01, 0x4E03, 0x4E03, 0}));
  expect_sorted_merged_terminated(joined);
}

TEST(TypedGlyphs, TakesOnlyNewCodePointsOnceAndAtMostTheLimit) {
  // ASCII is baked; 一 U+4E00, 二 U+4E8C, 三 U+4E09 and 四 U+56DB are not.
  TypedGlyphs typed({0x20, 0x7E, 0});
  EXPECT_EQ(typed.take({"100", ""}, 2), 0u);
  EXPECT_FALSE(typed.more_waiting());

  // Trace: 1 is in the base list, 一 and 二 use up the limit of 2, the second 一 is no longer new,
  // and 三 and 四 are left waiting.
  EXPECT_EQ(typed.take({"1一二", "一三四"}, 2), 2u);
  EXPECT_TRUE(typed.more_waiting());
  EXPECT_EQ(typed.taken(), (std::set<char32_t>{0x4E00, 0x4E8C}));

  // The limit and the returned count apply to this call alone, while taken() keeps growing over
  // all calls.
  EXPECT_EQ(typed.take({"1一二", "一三四"}, 2), 2u) << "the rest, in the order typed";
  EXPECT_FALSE(typed.more_waiting());
  EXPECT_EQ(typed.taken(), (std::set<char32_t>{0x4E00, 0x4E8C, 0x4E09, 0x56DB}));
  EXPECT_EQ(typed.take({"四三二一"}, 2), 0u) << "each is asked for once";
}

}  // namespace

namespace {

TEST(GlyphRangesOf, HoldsJustTheTextAndTheReplacementCharacter) {
  // Comma (0x2C) and hyphen (0x2D) are neighbours and share a range, as do the ten digits. Unlike
  // glyph_ranges_for, the rest of ASCII is not added.
  EXPECT_EQ(glyph_ranges_of("NT$ 0123456789,-"),
            (std::vector<char32_t>{' ', ' ', '$', '$', ',', '-', '0', '9', 'N', 'N', 'T', 'T', 0xFFFD, 0xFFFD, 0}));
  EXPECT_EQ(glyph_ranges_of(""), (std::vector<char32_t>{0xFFFD, 0xFFFD, 0}));
}

}  // namespace
