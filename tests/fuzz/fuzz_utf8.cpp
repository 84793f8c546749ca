// Arbitrary bytes through the UTF-8 helpers. decode_utf8_lossy must give
// valid UTF-8, leave valid input alone, be its own fixed point and replace
// exactly the maximal invalid subparts; walking its output by code point and
// trimming it must agree with the obvious definitions.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/unicode.h"
#include "fuzz_support.h"

using fuzz_support::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = decode_utf8_lossy(bytes);

  check(fuzz_support::is_valid_utf8(text), "decoded text is not valid UTF-8");
  if (fuzz_support::is_valid_utf8(bytes)) check(text == bytes, "valid input changed by decoding");
  check(decode_utf8_lossy(text) == text, "decoding is not idempotent");
  // Each invalid subpart is 1 to 3 bytes and becomes the 3 bytes of U+FFFD.
  check(text.size() >= bytes.size() && text.size() <= 3 * bytes.size(), "decoded length out of bounds");
  check(text == fuzz_support::reference_decode(bytes), "replacement differs from maximal subparts");

  // Walking the code points and writing them back reproduces the text.
  const std::vector<char32_t> expected = fuzz_support::code_points(text);
  std::string rebuilt;
  std::size_t pos = 0;
  std::size_t count = 0;
  while (const std::optional<char32_t> c = next_code_point(text, pos)) {
    check(count < expected.size() && *c == expected[count], "next_code_point reads a wrong code point");
    append_utf8(rebuilt, *c);
    ++count;
  }
  check(count == expected.size() && pos == text.size(), "next_code_point stops early or late");
  check(rebuilt == text, "append_utf8 does not reproduce the code points");

  // Trimming yields a piece of the text itself, cut at white space only.
  const std::string_view trimmed = trim_white_space(text);
  check(trimmed == fuzz_support::reference_trim(text), "trim_white_space differs from the definition");
  check(trimmed.empty() || (trimmed.data() >= text.data() && trimmed.data() + trimmed.size() <= text.data() + text.size()),
        "trim_white_space does not return a view into its argument");
  for (const char32_t c : expected) {
    check(is_white_space(c) == fuzz_support::white_space(c), "is_white_space disagrees with the property list");
  }
  return 0;
}
