/*
 * Checks the code point and UTF-8 helpers against literal values and byte strings.
 * decode_utf8_lossy is expected to replace ill-formed bytes only, decode_utf8_for_interchange also
 * NUL and noncharacters. next_code_point moves the caller's position forward itself, and
 * append_utf8 is checked by reading its output back through next_code_point and decode_utf8_lossy.
 * The tests share only a constant, so their order does not matter.
 */
#include "core/unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string fffd = "\xEF\xBF\xBD";

TEST(IsWhiteSpace, MatchesTheWhiteSpacePropertyExactly) {
  // U+2000, U+2005 and U+200A sample the run U+2000 to U+200A; the other members are all listed.
  const std::vector<char32_t> white = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20,   0x85,   0xA0,   0x1680, 0x2000,
                                       0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  // The cast prints the value as a number: C++20 deletes operator<< for char32_t on a narrow
  // stream.
  for (const char32_t c : white) EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
  // Neighbours of the set, and look-alikes that are not White_Space.
  const std::vector<char32_t> other = {0x08, 0x0E,   0x1F,   0x21,   0x84,   0x86,   0x9F,  0x200B,
                                       0x200C, 0x2060, 0x202E, 0x2030, 0x3001, 0xFEFF, 0x180E, U'a'};
  for (const char32_t c : other) EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
}

TEST(TrimWhiteSpace, RemovesWhiteSpaceAtBothEndsOnly) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"  USD\t", "USD"},
      {"\xE3\x80\x80" "31.5\r", "31.5"},       // U+3000 before, CR after
      {"\xC2\xA0 a b \xE2\x80\xA8", "a b"},    // U+00A0 and U+2028; the inner space stays
      {"\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},      // U+FEFF is not White_Space
      {" \t\r\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.in), c.out) << c.in;
}

TEST(DecodeUtf8Lossy, KeepsWellFormedText) {
  const std::string text = "USD,美元,\xF0\x9F\x98\x80,\xEF\xBF\xBD,\x7F";
  EXPECT_EQ(decode_utf8_lossy(text), text);
}

// One U+FFFD covers the longest prefix that could still begin a valid sequence. F0 9F 98 before
// "z" is such a prefix and gives one; ED A0 80 gives three, because A0 cannot follow ED and each
// byte then fails alone.
TEST(DecodeUtf8Lossy, ReplacesEachMaximalInvalidSubpart) {
  const struct {
    const char* name;
    std::string in;
    std::string out;
  } cases[] = {
      {"stray continuation", "a\x80z", "a" + fffd + "z"},
      {"two stray continuations", "\x80\xBF", fffd + fffd},
      {"invalid lead bytes", "\xC0\xC1\xF5\xFF", fffd + fffd + fffd + fffd},
      {"overlong two bytes", "\xC0\xAF", fffd + fffd},
      {"overlong three bytes", "\xE0\x80\xAF", fffd + fffd + fffd},
      {"overlong four bytes", "\xF0\x80\x80\xAF", fffd + fffd + fffd + fffd},
      {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
      {"above U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
      {"truncated three-byte at end", "x\xE7\xBE", "x" + fffd},
      {"truncated four-byte then ASCII", "\xF0\x9F\x98z", fffd + "z"},
      {"truncated then valid", "\xE7\xBE\xE7\xBE\x8E", fffd + "美"},
      {"lone lead at end", "\xC3", fffd},
      {"highest scalar value kept", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"last before surrogates kept", "\xED\x9F\xBF", "\xED\x9F\xBF"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_utf8_lossy(c.in), c.out) << c.name;
}

// What D-Bus refuses goes, one U+FFFD each, and nothing else changes.
TEST(DecodeUtf8ForInterchange, ReplacesNoncharactersNulAndInvalidBytes) {
  const struct {
    const char* name;
    std::string in;
    std::string out;
  } cases[] = {
      {"plain text kept", "USD 美元 \xF0\x9F\x98\x80 \xEF\xBF\xBD \x7F",
       "USD 美元 \xF0\x9F\x98\x80 \xEF\xBF\xBD \x7F"},
      {"U+FFFF", "100\xEF\xBF\xBF", "100" + fffd},
      {"U+FFFE", "\xEF\xBF\xBE", fffd},
      {"U+FDD0 and U+FDEF", "\xEF\xB7\x90x\xEF\xB7\xAF", fffd + "x" + fffd},
      {"U+FDCF and U+FDF0 kept", "\xEF\xB7\x8F\xEF\xB7\xB0", "\xEF\xB7\x8F\xEF\xB7\xB0"},
      {"U+1FFFE", "\xF0\x9F\xBF\xBE", fffd},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", fffd},
      {"U+10FFFD kept", "\xF4\x8F\xBF\xBD", "\xF4\x8F\xBF\xBD"},
      {"NUL", std::string("a\0b", 3), "a" + fffd + "b"},
      {"a folder of Latin-1 bytes", "/opt/caf\xE9/lib: cannot open", "/opt/caf" + fffd + "/lib: cannot open"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_utf8_for_interchange(c.in), c.out) << c.name;
  int noncharacters = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) noncharacters += is_noncharacter(c) ? 1 : 0;
  // 32 from U+FDD0 to U+FDEF plus the last two code points of each of the 17 planes: 32 + 34 = 66.
  EXPECT_EQ(noncharacters, 66);
}

TEST(NextCodePoint, WalksAllSequenceLengthsAndStopsAtTheEnd) {
  // One character of each length, 1 + 2 + 3 + 4 = 10 bytes, so pos must end at 10.
  const std::string text = "A\xC3\xA9美\xF0\x9F\x98\x80";
  std::size_t pos = 0;
  std::vector<char32_t> seen;
  while (const auto c = next_code_point(text, pos)) seen.push_back(*c);
  EXPECT_EQ(seen, (std::vector<char32_t>{U'A', 0xE9, 0x7F8E, 0x1F600}));
  EXPECT_EQ(pos, text.size());
  EXPECT_FALSE(next_code_point(text, pos).has_value());
}

TEST(AppendUtf8, RoundTripsThroughDecoding) {
  std::string out;
  // Edges of the encoded lengths: U+07FF is the last of two bytes, U+0800 and U+FFFF the first and
  // last of three, U+10000 the first of four. U+FFFF and U+10FFFF are noncharacters, which the
  // lossy decoder keeps and the interchange one would replace.
  for (const char32_t c : {char32_t{0x24}, char32_t{0x7FF}, char32_t{0x800}, char32_t{0xFFFF}, char32_t{0x10000},
                           char32_t{0x10FFFF}}) {
    out.clear();
    append_utf8(out, c);
    std::size_t pos = 0;
    EXPECT_EQ(next_code_point(out, pos), c);
    EXPECT_EQ(pos, out.size());
    EXPECT_EQ(decode_utf8_lossy(out), out);
  }
}

}  // namespace
