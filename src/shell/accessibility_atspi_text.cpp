// AT-SPI2's Text interface on the nodes that show text: offsets in
// characters, words and the whole line as boundaries, character boxes
// shared evenly across the node.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/character_offsets.h"
#include "shell/accessibility_atspi_server.h"

namespace atspi {

// An id with no node in the served picture, the root's 0 included, reads as empty text, so the
// handlers below need no null check of their own. The view owns nothing and is used up within the
// callback, while the picture it came from is still the served one.
std::string_view text_of(const BusObject& object) {
  const AccessibleNode* node = object.server->node(object.id);
  return node != nullptr ? std::string_view(shown_text(*node)) : std::string_view();
}

// Clients pass -1 for "to the end"; other negative offsets count as 0.
std::size_t offset_from(std::int32_t offset, std::size_t count) {
  if (offset < 0) return offset == -1 ? count : 0;
  // Negative offsets have returned by now, so the cast can't wrap. In a text of 5 characters, -1
  // gives 5, -2 gives 0 and 9 gives 5.
  return std::min(static_cast<std::size_t>(offset), count);
}

int get_character_count(const BusObject& object, sd_bus_message* reply) {
  return sd_bus_message_append(reply, "i", static_cast<std::int32_t>(character_count(text_of(object))));
}

// The picture holds no caret: a field's caret is taken to be at its end,
// where typing leaves it.
int get_caret_offset(const BusObject& object, sd_bus_message* reply) {
  const AccessibleNode* node = object.server->node(object.id);
  const bool field = node != nullptr && node->role == AccessibleRole::text_field;
  // Anything but a text field, an id without a node included, reports 0.
  return sd_bus_message_append(reply, "i",
                               field ? static_cast<std::int32_t>(character_count(node->text)) : 0);
}

int get_text(const BusObject& object, sd_bus_message* call) {
  std::int32_t start = 0;
  std::int32_t end = 0;
  // A failed read goes back to sd-bus as a negative result, which it turns into an error reply to
  // the client; the other handlers here do the same.
  if (const int r = sd_bus_message_read(call, "ii", &start, &end); r < 0) return r;
  const std::string_view text = text_of(object);
  const std::size_t count = character_count(text);
  // Both ends are resolved against one count, so 0 and -1 on 5 characters ask for [0, 5), the
  // whole text. The slice is copied into a string because sd-bus reads an "s" argument up to its
  // terminating null, which a view into the middle of a text lacks.
  const std::string slice(character_slice(text, offset_from(start, count), offset_from(end, count)));
  return sd_bus_reply_method_return(call, "s", slice.c_str());
}

// Shared by the handlers that answer with a piece of text and its offsets. No range is sent as an
// empty string with 0 and 0, the same reply an empty text's range [0, 0) gets, so a client can't
// tell the two apart.
int reply_range(sd_bus_message* call, std::string_view text, std::optional<CharacterRange> range) {
  if (!range) return sd_bus_reply_method_return(call, "sii", "", 0, 0);
  const std::string slice(character_slice(text, range->start, range->end));
  return sd_bus_reply_method_return(call, "sii", slice.c_str(), static_cast<std::int32_t>(range->start),
                                    static_cast<std::int32_t>(range->end));
}

// The text is one line, one sentence and one paragraph; words are runs
// without white space, and a word-start range runs on to the next word's
// start, a word-end range back from the previous word's end.
std::optional<CharacterRange> boundary_range(std::string_view text, std::size_t offset,
                                             std::uint32_t boundary) {
  const std::size_t count = character_count(text);
  switch (boundary) {
    case boundary_char:
      if (offset >= count) return std::nullopt;
      return CharacterRange{offset, offset + 1};
    // Ranges here take in the white space after a word. In "ab  cd", with words at [0, 2) and [4,
    // 6), offset 1 gives [0, 4) and offset 5 gives [4, 6), the last word running to the end of the
    // text.
    case boundary_word_start: {
      auto word = word_at(text, offset);
      if (!word) return std::nullopt;
      // word_at also returns a word that lies after the offset, so its start has to be compared.
      // Offset 3 in "ab  cd" finds "cd" at 4, and the range is [0, 4), the one "ab" itself gives.
      // White space that opens the text has no word before it and forms a range of its own from 0.
      if (word->start > offset) {
        // On white space: the range belongs to the word before, if any.
        const auto before = word_before(text, offset);
        if (!before) return CharacterRange{0, word->start};
        return CharacterRange{before->start, word->start};
      }
      const auto next = word_at(text, word->end);
      return CharacterRange{word->start, next ? next->start : count};
    }
    // The mirror image: ranges take in the white space before a word. In "ab  cd", offset 1 gives
    // [0, 2), while offsets 3 and 5 both give [2, 6).
    case boundary_word_end: {
      auto before = word_before(text, offset);
      auto word = word_at(text, offset);
      if (word && word->start <= offset) {
        const auto previous = word_before(text, word->start);
        return CharacterRange{previous ? previous->end : 0, word->end};
      }
      // Past the last word, what remains is the closing white space: offset 3 in "ab  " gives [2,
      // 4). A text without words has no range.
      if (!word) return before ? std::optional(CharacterRange{before->end, count}) : std::nullopt;
      return CharacterRange{before ? before->end : 0, word->end};
    }
    default:
      // Each remaining boundary value, unknown ones included, takes the whole text whatever the
      // offset.
      return CharacterRange{0, count};
  }
}

// Finds the range at the offset, then steps to its neighbour when `direction` is negative or
// positive. With word starts in "ab  cd", "before" at offset 5 goes from [4, 6) to the range at 3,
// which is [0, 4); "after" at offset 1 goes from [0, 4) to the range at 4, which is [4, 6).
int text_at_offset(const BusObject& object, sd_bus_message* call, int direction) {
  std::int32_t offset = 0;
  std::uint32_t boundary = 0;
  if (const int r = sd_bus_message_read(call, "iu", &offset, &boundary); r < 0) return r;
  const std::string_view text = text_of(object);
  const std::size_t count = character_count(text);
  const std::size_t at = offset_from(offset, count);
  std::optional<CharacterRange> range = boundary_range(text, at, boundary);
  if (direction < 0) {
    // With no range at the offset, the step back starts from the offset itself: at the end of 6
    // characters, the character before is [5, 6). A start of 0 has to be caught first, as 0 - 1
    // would wrap to a huge unsigned offset.
    const std::size_t start = range ? range->start : at;
    range = start == 0 ? std::nullopt : boundary_range(text, start - 1, boundary);
  } else if (direction > 0) {
    // Without the check against `count`, a line boundary would return the whole text again as its
    // own successor.
    range = range && range->end < count ? boundary_range(text, range->end, boundary) : std::nullopt;
  }
  return reply_range(call, text, range);
}

int get_text_before_offset(const BusObject& object, sd_bus_message* call) {
  return text_at_offset(object, call, -1);
}
int get_text_at_offset(const BusObject& object, sd_bus_message* call) {
  return text_at_offset(object, call, 0);
}
int get_text_after_offset(const BusObject& object, sd_bus_message* call) {
  return text_at_offset(object, call, 1);
}

// A word here is the bare word without the white space around it, unlike in boundary_range. On
// white space the word that follows is taken: offset 3 in "ab  cd" gives [4, 6). A character asked
// for at the end of the text gets the empty reply.
int get_string_at_offset(const BusObject& object, sd_bus_message* call) {
  std::int32_t offset = 0;
  std::uint32_t granularity = 0;
  if (const int r = sd_bus_message_read(call, "iu", &offset, &granularity); r < 0) return r;
  const std::string_view text = text_of(object);
  const std::size_t count = character_count(text);
  const std::size_t at = offset_from(offset, count);
  std::optional<CharacterRange> range;
  if (granularity == granularity_char) {
    if (at < count) range = CharacterRange{at, at + 1};
  } else if (granularity == granularity_word) {
    range = word_at(text, at);
  } else {
    range = CharacterRange{0, count};
  }
  return reply_range(call, text, range);
}

int get_character_at_offset(const BusObject& object, sd_bus_message* call) {
  std::int32_t offset = 0;
  if (const int r = sd_bus_message_read(call, "i", &offset); r < 0) return r;
  // offset_from is left out on purpose of this lookup: it would turn -1 into the end and clamp
  // large offsets, whereas here a negative offset names no character. No character is answered
  // with 0.
  const auto c = offset < 0 ? std::nullopt : character_at(text_of(object), static_cast<std::size_t>(offset));
  return sd_bus_reply_method_return(call, "i", c ? static_cast<std::int32_t>(*c) : 0);
}

// The board's text carries no attributes of its own.
int get_attribute_value(const BusObject& /*object*/, sd_bus_message* call) {
  return sd_bus_reply_method_return(call, "s", "");
}

// Answers both GetAttributes and GetAttributeRun, so it reads no arguments, which differ between
// them. The first 0 is the number of dictionary entries, so no strings follow it; 0 and `count`
// then make the whole text a single run.
int get_text_attributes(const BusObject& object, sd_bus_message* call) {
  const std::int32_t count = static_cast<std::int32_t>(character_count(text_of(object)));
  return sd_bus_reply_method_return(call, "a{ss}ii", 0, 0, count);
}

int get_default_attributes(const BusObject& /*object*/, sd_bus_message* call) {
  return sd_bus_reply_method_return(call, "a{ss}", 0);
}

// The box of characters [first, end) of `object`'s text, each offset a
// client's, clamped to the text; an inverted range is empty at its start.
// `end` none is the character after `first`, counted past the clamp so that
// no client's offset is ever added to.
std::optional<PixelRect> range_extents(const BusObject& object, std::int32_t start,
                                       std::optional<std::int32_t> end, std::uint32_t coords) {
  const auto box = extents_of(object, coords);
  if (!box) return std::nullopt;
  const std::size_t count = character_count(text_of(object));
  const std::size_t first = offset_from(start, count);
  // With 5 characters, start 1 and end -1 give [1, 5), start 4 and end 2 give the empty [4, 4),
  // and start 5 without an end gives the empty [5, 5).
  const std::size_t last = end ? std::max(first, offset_from(*end, count)) : std::min(first + 1, count);
  return character_extents(*box, count, first, last);
}

int get_character_extents(const BusObject& object, sd_bus_message* call) {
  std::int32_t offset = 0;
  std::uint32_t coords = 0;
  if (const int r = sd_bus_message_read(call, "iu", &offset, &coords); r < 0) return r;
  // An object without a box still gets four integers, from a default PixelRect, and not an error.
  const PixelRect rect = range_extents(object, offset, std::nullopt, coords).value_or(PixelRect{});
  return sd_bus_reply_method_return(call, "iiii", rect.x, rect.y, rect.width, rect.height);
}

int get_range_extents(const BusObject& object, sd_bus_message* call) {
  std::int32_t start = 0;
  std::int32_t end = 0;
  std::uint32_t coords = 0;
  if (const int r = sd_bus_message_read(call, "iiu", &start, &end, &coords); r < 0) return r;
  const PixelRect rect = range_extents(object, start, end, coords).value_or(PixelRect{});
  return sd_bus_reply_method_return(call, "iiii", rect.x, rect.y, rect.width, rect.height);
}

int get_offset_at_point(const BusObject& object, sd_bus_message* call) {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t coords = 0;
  if (const int r = sd_bus_message_read(call, "iiu", &x, &y, &coords); r < 0) return r;
  const auto box = extents_of(object, coords);
  // The box is fetched in the client's own `coords`, so x and y can be compared with it directly.
  // No box, or no character at the point, is answered with -1.
  const auto at = box ? character_at_point(*box, character_count(text_of(object)), x, y) : std::nullopt;
  return sd_bus_reply_method_return(call, "i", at ? static_cast<std::int32_t>(*at) : -1);
}

int get_n_selections(const BusObject& /*object*/, sd_bus_message* call) {
  return sd_bus_reply_method_return(call, "i", 0);
}

// The index goes unread: get_n_selections reports none, so any index gets the empty range 0, 0.
int get_selection(const BusObject& /*object*/, sd_bus_message* call) {
  return sd_bus_reply_method_return(call, "ii", 0, 0);
}

int get_bounded_ranges(const BusObject& /*object*/, sd_bus_message* call) {
  return sd_bus_reply_method_return(call, "a(iisv)", 0);
}

// The signatures must match what each handler reads and appends, since sd-bus checks calls against
// them before a handler runs. The properties' offset must stay 0: sd-bus adds it to the userdata,
// which object_of then casts to a BusObject.
const sd_bus_vtable text_vtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("CharacterCount", "i", property<get_character_count>, 0, 0),
    SD_BUS_PROPERTY("CaretOffset", "i", property<get_caret_offset>, 0, 0),
    SD_BUS_METHOD("GetStringAtOffset", "iu", "sii", method<get_string_at_offset>, 0),
    SD_BUS_METHOD("GetText", "ii", "s", method<get_text>, 0),
    SD_BUS_METHOD("SetCaretOffset", "i", "b", method<decline>, 0),
    SD_BUS_METHOD("GetTextBeforeOffset", "iu", "sii", method<get_text_before_offset>, 0),
    SD_BUS_METHOD("GetTextAtOffset", "iu", "sii", method<get_text_at_offset>, 0),
    SD_BUS_METHOD("GetTextAfterOffset", "iu", "sii", method<get_text_after_offset>, 0),
    SD_BUS_METHOD("GetCharacterAtOffset", "i", "i", method<get_character_at_offset>, 0),
    SD_BUS_METHOD("GetAttributeValue", "is", "s", method<get_attribute_value>, 0),
    SD_BUS_METHOD("GetAttributes", "i", "a{ss}ii", method<get_text_attributes>, 0),
    SD_BUS_METHOD("GetDefaultAttributes", "", "a{ss}", method<get_default_attributes>, 0),
    SD_BUS_METHOD("GetCharacterExtents", "iu", "iiii", method<get_character_extents>, 0),
    SD_BUS_METHOD("GetOffsetAtPoint", "iiu", "i", method<get_offset_at_point>, 0),
    SD_BUS_METHOD("GetNSelections", "", "i", method<get_n_selections>, 0),
    SD_BUS_METHOD("GetSelection", "i", "ii", method<get_selection>, 0),
    SD_BUS_METHOD("AddSelection", "ii", "b", method<decline>, 0),
    SD_BUS_METHOD("RemoveSelection", "i", "b", method<decline>, 0),
    SD_BUS_METHOD("SetSelection", "iii", "b", method<decline>, 0),
    SD_BUS_METHOD("GetRangeExtents", "iiu", "iiii", method<get_range_extents>, 0),
    SD_BUS_METHOD("GetBoundedRanges", "iiiiuuu", "a(iisv)", method<get_bounded_ranges>, 0),
    SD_BUS_METHOD("GetAttributeRun", "ib", "a{ss}ii", method<get_text_attributes>, 0),
    SD_BUS_METHOD("GetDefaultAttributeSet", "", "a{ss}", method<get_default_attributes>, 0),
    SD_BUS_METHOD("ScrollSubstringTo", "iiu", "b", method<decline>, 0),
    SD_BUS_METHOD("ScrollSubstringToPoint", "iiuii", "b", method<decline>, 0),
    SD_BUS_VTABLE_END,
};

}  // namespace atspi
