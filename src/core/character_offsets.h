#pragma once
// UTF-8 text measured in characters (code points), as accessibility services
// count offsets: a screen reader asking for characters 2 to 4 of "美元 USD"
// means "元 " whatever the bytes. Offsets past the end are clamped to it.
// All texts are valid UTF-8.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

[[nodiscard]] std::size_t character_count(std::string_view text);

// The byte offset at which character `index` starts; the text's size at or
// past its end.
[[nodiscard]] std::size_t byte_offset_of_character(std::string_view text, std::size_t index);

// Characters [start, end) of `text`; empty when end <= start.
[[nodiscard]] std::string_view character_slice(std::string_view text, std::size_t start, std::size_t end);

// The character at `index`, or none past the end.
[[nodiscard]] std::optional<char32_t> character_at(std::string_view text, std::size_t index);

struct CharacterRange {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const CharacterRange&, const CharacterRange&) = default;
};

// The word at `index`: the run of characters that are not White_Space around
// it. An index on white space, or at the end, gives the next word; none when
// no word follows. Chinese text without spaces is one word, as with no
// dictionary it cannot be split more finely.
[[nodiscard]] std::optional<CharacterRange> word_at(std::string_view text, std::size_t index);

// The last word that ends at or before `index`, or none.
[[nodiscard]] std::optional<CharacterRange> word_before(std::string_view text, std::size_t index);

// One edit that takes `before` to `after`: `removed` characters at `start` of
// `before` replaced by `inserted` characters at `start` of `after`, found by
// trimming the common beginning and end.
struct TextEdit {
  std::size_t start = 0;
  std::size_t removed = 0;
  std::size_t inserted = 0;
  friend bool operator==(const TextEdit&, const TextEdit&) = default;
};
[[nodiscard]] TextEdit text_edit_between(std::string_view before, std::string_view after);

// `text` with characters [start, start + removed) replaced by `insert`.
[[nodiscard]] std::string replace_characters(std::string_view text, std::size_t start, std::size_t removed,
                                             std::string_view insert);
