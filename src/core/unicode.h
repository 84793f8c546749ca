#pragma once
// The few Unicode facts the program needs: White_Space, noncharacters, UTF-8
// decoding with replacement, and walking UTF-8 text by code point.

#include <optional>
#include <string>
#include <string_view>

// True for the characters with the Unicode White_Space property.
[[nodiscard]] bool is_white_space(char32_t c);

// `text` without White_Space characters at either end. `text` is valid UTF-8.
[[nodiscard]] std::string_view trim_white_space(std::string_view text);

// Decodes `bytes` as UTF-8, replacing every ill-formed sequence with U+FFFD
// (one replacement per maximal invalid subpart, as the Unicode standard
// recommends). The result is valid UTF-8.
[[nodiscard]] std::string decode_utf8_lossy(std::string_view bytes);

// True for the 66 noncharacters: U+FDD0..U+FDEF and the last two code points
// of every plane (U+FFFE, U+FFFF, ..., U+10FFFF).
[[nodiscard]] bool is_noncharacter(char32_t c);

// As decode_utf8_lossy, and U+0000 and the noncharacters are replaced with
// U+FFFD too: the text that strict receivers such as D-Bus (sd-bus refuses
// noncharacters in a string, and a C string ends at U+0000) take whole. Each
// code point or invalid subpart gives one character, so character offsets
// into `bytes` stay offsets into the result.
[[nodiscard]] std::string decode_utf8_for_interchange(std::string_view bytes);

// Reads the code point at `pos` of valid UTF-8 `text` and advances `pos` past
// it. Returns none at the end of the text.
[[nodiscard]] std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos);

// Appends `c` to `out` as UTF-8.
void append_utf8(std::string& out, char32_t c);
