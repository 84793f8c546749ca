#include "core/character_offsets.h"

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace {

// A label of the board: Chinese (3 bytes a character), ASCII and spaces.
constexpr std::string_view label = "美元 USD 匯率 31.8450";

TEST(CharacterOffsets, CountAndSliceByCharacters) {
  EXPECT_EQ(character_count(label), 17u);
  EXPECT_EQ(character_count(""), 0u);
  EXPECT_EQ(character_count("€😀"), 2u);  // three and four bytes
  struct Case {
    std::size_t start, end;
    std::string_view slice;
  };
  for (const Case& c : {Case{0, 2, "美元"}, Case{1, 4, "元 U"}, Case{7, 9, "匯率"}, Case{10, 99, "31.8450"},
                        Case{16, 17, "0"}, Case{17, 20, ""}, Case{5, 5, ""}, Case{6, 2, ""}}) {
    EXPECT_EQ(character_slice(label, c.start, c.end), c.slice) << c.start << ".." << c.end;
  }
  EXPECT_EQ(byte_offset_of_character(label, 3), 7u);
  EXPECT_EQ(byte_offset_of_character(label, 99), label.size());
  EXPECT_EQ(character_at(label, 8), U'率');
  EXPECT_EQ(character_at(label, 17), std::nullopt);
}

TEST(CharacterOffsets, WordsAreRunsWithoutWhiteSpace) {
  struct Case {
    std::size_t index;
    std::optional<CharacterRange> at, before;
  };
  const std::optional<CharacterRange> none;
  for (const Case& c : {
           Case{0, CharacterRange{0, 2}, none},  // start of the text
           Case{1, CharacterRange{0, 2}, none},  // inside the first word
           Case{2, CharacterRange{3, 6},
                CharacterRange{0, 2}},  // on a space: the next word; the one ending here
           Case{4, CharacterRange{3, 6}, CharacterRange{0, 2}},  // inside "USD"
           Case{6, CharacterRange{7, 9}, CharacterRange{3, 6}},  // just after "USD"
           Case{16, CharacterRange{10, 17}, CharacterRange{7, 9}},
           Case{17, none, CharacterRange{10, 17}},  // the end
       }) {
    EXPECT_EQ(word_at(label, c.index), c.at) << c.index;
    EXPECT_EQ(word_before(label, c.index), c.before) << c.index;
  }
  // Chinese without spaces is one word; white space alone has none.
  EXPECT_EQ(word_at("左欄輸入外幣金額", 3), (CharacterRange{0, 8}));
  EXPECT_EQ(word_at("  \u3000 ", 0), std::nullopt);
  EXPECT_EQ(word_before("  ", 2), std::nullopt);
}

TEST(CharacterOffsets, EditBetweenTextsTrimsCommonEnds) {
  struct Case {
    std::string_view before, after;
    TextEdit edit;
  };
  for (const Case& c : {
           Case{"100", "250", {0, 2, 2}},     // the last "0" stays
           Case{"100", "1000", {3, 0, 1}},    // typed at the end
           Case{"1,000", "1000", {1, 1, 0}},  // a comma taken out
           Case{"", "250", {0, 0, 3}}, Case{"250", "", {0, 3, 0}}, Case{"same", "same", {4, 0, 0}},
           Case{"複製 美元 USD", "已複製 美元 USD", {0, 0, 1}},  // counted in characters
           Case{"NT$ 3,185", "NT$ 7,961", {4, 5, 5}},
           Case{"aa", "aaa", {2, 0, 1}},  // prefix and suffix do not overlap
       }) {
    EXPECT_EQ(text_edit_between(c.before, c.after), c.edit) << c.before << " -> " << c.after;
  }
}

TEST(CharacterOffsets, ReplaceByCharacters) {
  EXPECT_EQ(replace_characters("美元 USD", 3, 3, "歐元"), "美元 歐元");
  EXPECT_EQ(replace_characters("250", 3, 0, "0"), "2500");
  EXPECT_EQ(replace_characters("2500", 0, 1, ""), "500");
  EXPECT_EQ(replace_characters("12", 9, 4, "3"), "123");  // past the end: appended
}

}  // namespace
