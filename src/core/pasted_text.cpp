/*
 * Repairs a paste into valid UTF-8, then filters it one code point at a time.
 */
#include "core/pasted_text.h"

#include <optional>

#include "core/unicode.h"

std::string single_line_paste(std::string_view text) {
  const std::string decoded = decode_utf8_lossy(text);
  std::string kept;
  kept.reserve(decoded.size());
  std::size_t pos = 0;
  // The optional is tested, not the character, so U+0000 still enters the body.
  while (const std::optional<char32_t> c = next_code_point(decoded, pos)) {
    if (*c == 0) break;
    if (*c == '\n') {
      kept.push_back(' ');
    } else if (*c >= 0x20) {
      append_utf8(kept, *c);
    }
  }
  return kept;
}
