/*
 * Translates positions counted in code points into byte positions by walking UTF-8 text from the
 * front with next_code_point, which moves `pos` on and gives none at the end. Slicing, lookup and
 * replacement get their cut points from byte_offset_of_character. The word searches and the text
 * comparison also step backwards, so they decode the whole text into an array first.
 */
#include "core/character_offsets.h"

#include <algorithm>
#include <vector>

#include "core/unicode.h"

namespace {

std::vector<char32_t> characters_of(std::string_view text) {
  std::vector<char32_t> characters;
  std::size_t pos = 0;
  while (const auto c = next_code_point(text, pos)) characters.push_back(*c);
  return characters;
}

}  // namespace

std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  std::size_t pos = 0;
  while (next_code_point(text, pos)) ++count;
  return count;
}

std::size_t byte_offset_of_character(std::string_view text, std::size_t index) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < index; ++i) {
    if (!next_code_point(text, pos)) break;
  }
  return pos;
}

std::string_view character_slice(std::string_view text, std::size_t start, std::size_t end) {
  if (end <= start) return {};
  const std::size_t from = byte_offset_of_character(text, start);
  // The second walk starts at `from`, so its result is relative to it. Characters 1 to 3 of "美元
  // USD": `from` is 3, the next two characters take 4 bytes, `to` is 7.
  const std::size_t to = from + byte_offset_of_character(text.substr(from), end - start);
  return text.substr(from, to - from);
}

std::optional<char32_t> character_at(std::string_view text, std::size_t index) {
  std::size_t pos = byte_offset_of_character(text, index);
  return next_code_point(text, pos);
}

std::optional<CharacterRange> word_at(std::string_view text, std::size_t index) {
  const std::vector<char32_t> characters = characters_of(text);
  const std::size_t size = characters.size();
  std::size_t start = std::min(index, size);
  if (start < size && !is_white_space(characters[start])) {
    while (start > 0 && !is_white_space(characters[start - 1])) --start;
  } else {
    while (start < size && is_white_space(characters[start])) ++start;
  }
  // Also reached when `index` is at or past the end, or only white space follows it.
  if (start == size) return std::nullopt;
  std::size_t end = start;
  while (end < size && !is_white_space(characters[end])) ++end;
  return CharacterRange{start, end};
}

std::optional<CharacterRange> word_before(std::string_view text, std::size_t index) {
  const std::vector<char32_t> characters = characters_of(text);
  // In "ab cd", index 4 lies inside "cd": `end` moves back to 3, then over the space to 2, giving
  // {0, 2}.
  std::size_t end = std::min(index, characters.size());
  // Inside a word, that word does not end at or before `index`: skip to its start.
  if (end < characters.size() && end > 0 && !is_white_space(characters[end]) &&
      !is_white_space(characters[end - 1])) {
    while (end > 0 && !is_white_space(characters[end - 1])) --end;
  }
  while (end > 0 && is_white_space(characters[end - 1])) --end;
  if (end == 0) return std::nullopt;
  std::size_t start = end;
  while (start > 0 && !is_white_space(characters[start - 1])) --start;
  return CharacterRange{start, end};
}

TextEdit text_edit_between(std::string_view before, std::string_view after) {
  const std::vector<char32_t> was = characters_of(before);
  const std::vector<char32_t> now = characters_of(after);
  std::size_t prefix = 0;
  while (prefix < was.size() && prefix < now.size() && was[prefix] == now[prefix]) ++prefix;
  std::size_t suffix = 0;
  // Characters already in the prefix are not matched again, or the unsigned counts below would
  // wrap: "aa" to "aaa" has prefix 2, suffix 0 and gives {2, 0, 1}.
  while (suffix < was.size() - prefix && suffix < now.size() - prefix &&
         was[was.size() - 1 - suffix] == now[now.size() - 1 - suffix]) {
    ++suffix;
  }
  return TextEdit{prefix, was.size() - prefix - suffix, now.size() - prefix - suffix};
}

std::string replace_characters(std::string_view text, std::size_t start, std::size_t removed,
                               std::string_view insert) {
  const std::size_t from = byte_offset_of_character(text, start);
  // `start + removed` is never summed, so a huge `removed` stops at the text's end instead of
  // overflowing.
  const std::size_t to = from + byte_offset_of_character(text.substr(from), removed);
  std::string result;
  result.reserve(text.size() - (to - from) + insert.size());
  result.append(text.substr(0, from)).append(insert).append(text.substr(to));
  return result;
}
