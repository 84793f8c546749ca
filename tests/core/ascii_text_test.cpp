/*
 * Checks the case-blind comparisons and the folding of messages to one line, both of which must
 * leave non-ASCII text intact.
 */
#include "core/ascii_text.h"

#include <gtest/gtest.h>

#include <string>

TEST(AsciiText, CaseFoldingTouchesOnlyAsciiLetters) {
  EXPECT_TRUE(equals_ignoring_ascii_case("InFiNiTy", "infinity"));
  EXPECT_TRUE(starts_with_ignoring_ascii_case("LOCATION: /x", "location:"));
  // '@' and '[' sit next to 'A' and 'Z'; UTF-8 bytes of "É" are not letters here.
  EXPECT_FALSE(equals_ignoring_ascii_case("@[", "`{"));
  // The second bytes differ by 0x20, just as "A" and "a" do, so folding by that bit alone would
  // wrongly match them.
  EXPECT_FALSE(equals_ignoring_ascii_case("\xC3\x89", "\xC3\xA9"));
  EXPECT_FALSE(equals_ignoring_ascii_case("nan", "na"));
  EXPECT_FALSE(starts_with_ignoring_ascii_case("loc", "location:"));
}

TEST(AsciiText, OneLineFoldsLineBreaksAndDropsTrailingSpaces) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"socket\nreset", "socket reset"},
      {"a\r\nb", "a  b"},
      {"OpenSSL error\r\n", "OpenSSL error"},
      {"  lead kept", "  lead kept"},
      {"連線逾時\n", "連線逾時"},
      {"\n\r ", ""},
  };
  // Each break becomes its own space, so "\r\n" inside a text leaves two; spaces are then trimmed
  // at the end only.
  for (const Case& c : cases) EXPECT_EQ(one_line(c.text), c.expected) << c.text;
}
