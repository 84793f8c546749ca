/*
 * Decodes, trims and encodes UTF-8, with decode_at as the one place that judges whether bytes are
 * well formed. The trimmer, the replacing decoders and next_code_point walk a string by adding the
 * length it returns, which is at least 1, so a walk moves forward even over broken bytes.
 * append_utf8 goes the other way and also writes the decoders' replacement character. No state is
 * kept between calls.
 */
#include "core/unicode.h"

#include <cstdint>

namespace {

constexpr char32_t replacement_character = 0xFFFD;

// The defaults describe one unusable byte, which is what `return {}` yields. `valid` is separate
// because a well-formed U+FFFD in the input has the same code point as a failure.
struct Decoded {
  char32_t code_point = replacement_character;
  std::size_t length = 1;  // bytes consumed: the sequence, or its maximal invalid subpart
  bool valid = false;
};

// One step of UTF-8 decoding at `pos` (< text.size()). Ill-formed input yields
// U+FFFD and the length of the maximal subpart, so that callers replace each
// subpart once; the second-byte ranges below are what rule out overlongs,
// surrogates and code points above U+10FFFF.
Decoded decode_at(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(pos);
  if (lead < 0x80) return {lead, 1, true};

  std::size_t continuation_count = 0;
  std::uint8_t second_low = 0x80;
  std::uint8_t second_high = 0xBF;
  char32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    continuation_count = 1;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    continuation_count = 2;
    value = lead & 0x0Fu;
    // E0 80 80 fails here at its second byte with length 1; the two 80s then count as stray bytes,
    // giving three replacements in all.
    if (lead == 0xE0) second_low = 0xA0;
    if (lead == 0xED) second_high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    continuation_count = 3;
    value = lead & 0x07u;
    if (lead == 0xF0) second_low = 0x90;
    if (lead == 0xF4) second_high = 0x8F;
  } else {
    return {};  // a stray continuation byte, C0, C1 or F5..FF
  }

  std::size_t length = 1;
  for (std::size_t k = 0; k < continuation_count; ++k) {
    const std::size_t i = pos + length;
    if (i >= text.size()) return {replacement_character, length};
    const std::uint8_t b = byte(i);
    const std::uint8_t low = k == 0 ? second_low : std::uint8_t{0x80};
    const std::uint8_t high = k == 0 ? second_high : std::uint8_t{0xBF};
    // The offending byte is left out of the length, so it is decoded afresh: E2 41 gives U+FFFD
    // and then 'A'.
    if (b < low || b > high) return {replacement_character, length};
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    value = (value << 6) | (b & 0x3Fu);
    ++length;
  }
  return {value, length, true};
}

}  // namespace

bool is_white_space(char32_t c) {
  switch (c) {
    case 0x0020:
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return (c >= 0x0009 && c <= 0x000D) || (c >= 0x2000 && c <= 0x200A);
  }
}

std::string_view trim_white_space(std::string_view text) {
  // `begin` at text.size() means that only white space has been seen so far; `end` follows the
  // last other character, so inner spaces stay.
  std::size_t begin = text.size();
  std::size_t end = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const Decoded d = decode_at(text, pos);
    pos += d.length;
    if (!is_white_space(d.code_point)) {
      if (begin == text.size()) begin = start;
      end = pos;
    }
  }
  if (begin == text.size()) return text.substr(text.size());
  return text.substr(begin, end - begin);
}

// The mask drops the plane and the lowest bit, so U+1FFFE and U+1FFFF both reduce to 0xFFFE.
bool is_noncharacter(char32_t c) { return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFEu) == 0xFFFEu; }

namespace {

// `bytes` with every ill-formed subpart, and every code point `refused`
// names, replaced by U+FFFD.
template <typename Refused>
std::string decode_replacing(std::string_view bytes, const Refused& refused) {
  std::string out;
  // Only a starting size: a stray byte grows from one byte to the three of U+FFFD.
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const Decoded d = decode_at(bytes, pos);
    if (d.valid && !refused(d.code_point)) {
      out.append(bytes.substr(pos, d.length));
    } else {
      append_utf8(out, replacement_character);
    }
    pos += d.length;
  }
  return out;
}

}  // namespace

std::string decode_utf8_lossy(std::string_view bytes) {
  return decode_replacing(bytes, [](char32_t /*c*/) { return false; });
}

std::string decode_utf8_for_interchange(std::string_view bytes) {
  return decode_replacing(bytes, [](char32_t c) { return c == 0 || is_noncharacter(c); });
}

std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos) {
  if (pos >= text.size()) return std::nullopt;
  const Decoded d = decode_at(text, pos);
  pos += d.length;
  return d.code_point;
}

void append_utf8(std::string& out, char32_t c) {
  // Surrogates and values past U+10FFFF have no UTF-8 form.
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = replacement_character;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    // U+00E9 becomes C3 A9: the top bits 3 go into the lead, the low six bits 0x29 into the
    // continuation byte.
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}
