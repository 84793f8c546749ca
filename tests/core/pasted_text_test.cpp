/*
 * Runs a table of clipboard strings through single_line_paste, once and then twice over, and
 * compares each result byte for byte with the expected text.
 */
#include "core/pasted_text.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(SingleLinePaste, KeepsWhatTheFieldTakesFromTheClipboard) {
  const std::string fffd = "\xEF\xBF\xBD";
  const struct {
    const char* name;
    // A std::string, not a char pointer, so the NUL row can hold all five of its bytes.
    std::string in;
    std::string out;
  } cases[] = {
      {"digits", "100", "100"},
      {"line feed becomes a space", "1\n00\n", "1 00 "},
      {"tab, carriage return, escape, backspace, U+0001 dropped",
       "\t1\r0\x1B"
       "0\b\x01",
       "100"},
      {"CR LF becomes one space", "100\r\n", "100 "},
      {"DEL and U+0085 kept",
       "1\x7F"
       "0\xC2\x85",
       "1\x7F"
       "0\xC2\x85"},
      {"noncharacters kept", "\xEF\xBF\xBF\xEF\xB7\x90", "\xEF\xBF\xBF\xEF\xB7\x90"},
      {"Chinese and emoji kept", "美元 \xF0\x9F\x98\x80", "美元 \xF0\x9F\x98\x80"},
      {"invalid bytes replaced",
       "1\xFF"
       "2",
       "1" + fffd + "2"},
      {"ends at NUL",
       std::string("12\0"
                   "34",
                   5),
       "12"},
      {"only controls", "\t\r\x1B", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(single_line_paste(c.in), c.out) << c.name;
    // The filter must be idempotent: "1\n00\n" gives "1 00 ", and a second pass must keep even the
    // trailing space.
    EXPECT_EQ(single_line_paste(single_line_paste(c.in)), c.out) << c.name << ", filtered twice";
  }
}

}  // namespace
