#pragma once
// Byte-wise text helpers that look only at ASCII: letter case of protocol
// words and number words, and folding a message onto one line for the status
// line. Bytes outside ASCII pass through unchanged, so UTF-8 stays intact.

#include <cstddef>
#include <string>
#include <string_view>

[[nodiscard]] constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when `text` equals `lower_word` (written in lower case) ignoring the
// case of ASCII letters.
[[nodiscard]] constexpr bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower_word) {
  if (text.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (ascii_lower(text[i]) != lower_word[i]) return false;
  }
  return true;
}

[[nodiscard]] constexpr bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view lower_prefix) {
  return text.size() >= lower_prefix.size() &&
         equals_ignoring_ascii_case(text.substr(0, lower_prefix.size()), lower_prefix);
}

// `text` with every CR and LF turned into a space and the spaces at its end
// removed: messages from libraries and exceptions may span lines, the status
// line shows one.
[[nodiscard]] inline std::string one_line(std::string text) {
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}
