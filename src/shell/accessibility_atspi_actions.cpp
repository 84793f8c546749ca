// What clients do through AT-SPI2: EditableText on the amount fields and
// Action on the buttons. Each becomes a request the UI thread performs in
// its next frame as the user's own input would.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/character_offsets.h"
#include "core/pasted_text.h"
#include "shell/accessibility_atspi_server.h"

namespace atspi {

// ---- EditableText: every edit becomes the field's whole new text, which the
// UI thread sets; the text is what pasting it would leave in the field, so
// that an edit can bring no control character a paste would not.

bool editable(const BusObject& object) {
  const AccessibleNode* node = object.server->node(object.id);
  return node != nullptr && node->states.enabled && !node->states.read_only;
}

// Asks the UI thread to set the field to `text` and answers whether it will;
// a field that takes no edit declines.
int edit_to(sd_bus_message* call, const BusObject& object, std::string_view text) {
  if (!editable(object)) return decline(object, call);
  const bool done = object.server->request(
      AccessibleRequest{AccessibleRequest::Kind::set_text, object.id, single_line_paste(text)});
  return sd_bus_reply_method_return(call, "b", done ? 1 : 0);
}

int set_text_contents(const BusObject& object, sd_bus_message* call) {
  const char* text = nullptr;
  if (const int r = sd_bus_message_read(call, "s", &text); r < 0) return r;
  return edit_to(call, object, text);
}

// `length` is in bytes, as in ATK; a negative or too long one takes the whole
// text, and a cut inside a character keeps that character out.
int insert_text(const BusObject& object, sd_bus_message* call) {
  std::int32_t position = 0;
  const char* text = nullptr;
  std::int32_t length = 0;
  if (const int r = sd_bus_message_read(call, "isi", &position, &text, &length); r < 0) return r;
  std::string_view insert(text);
  if (length >= 0 && static_cast<std::size_t>(length) < insert.size()) {
    std::size_t cut = static_cast<std::size_t>(length);
    while (cut > 0 && (static_cast<unsigned char>(insert[cut]) & 0xC0U) == 0x80U) --cut;
    insert = insert.substr(0, cut);
  }
  const std::string base = object.server->editing_text(object.id);
  const std::size_t at = offset_from(position, character_count(base));
  return edit_to(call, object, replace_characters(base, at, 0, insert));
}

int delete_text(const BusObject& object, sd_bus_message* call) {
  std::int32_t start = 0;
  std::int32_t end = 0;
  if (const int r = sd_bus_message_read(call, "ii", &start, &end); r < 0) return r;
  const std::string base = object.server->editing_text(object.id);
  const std::size_t count = character_count(base);
  const std::size_t from = offset_from(start, count);
  const std::size_t to = std::max(from, offset_from(end, count));
  return edit_to(call, object, replace_characters(base, from, to - from, ""));
}

// The clipboard belongs to the UI thread and the copy buttons; a reader's
// copy, cut and paste of field text are declined.
int copy_text(const BusObject& /*object*/, sd_bus_message* call) {
  return sd_bus_reply_method_return(call, "");
}

const sd_bus_vtable editable_text_vtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("SetTextContents", "s", "b", method<set_text_contents>, 0),
    SD_BUS_METHOD("InsertText", "isi", "b", method<insert_text>, 0),
    SD_BUS_METHOD("CopyText", "ii", "", method<copy_text>, 0),
    SD_BUS_METHOD("CutText", "ii", "b", method<decline>, 0),
    SD_BUS_METHOD("DeleteText", "ii", "b", method<delete_text>, 0),
    SD_BUS_METHOD("PasteText", "i", "b", method<decline>, 0),
    SD_BUS_VTABLE_END,
};

// ---- Action: a button's one action, "click", presses it in the next frame.

constexpr const char* click_action = "click";

int get_n_actions(const BusObject& /*object*/, sd_bus_message* reply) {
  return sd_bus_message_append(reply, "i", 1);
}

int action_text(sd_bus_message* call, const char* first) {
  std::int32_t index = 0;
  if (const int r = sd_bus_message_read(call, "i", &index); r < 0) return r;
  return sd_bus_reply_method_return(call, "s", index == 0 ? first : "");
}

int get_action_name(const BusObject& /*object*/, sd_bus_message* call) {
  return action_text(call, click_action);
}
int get_action_empty(const BusObject& /*object*/, sd_bus_message* call) { return action_text(call, ""); }

int get_actions(const BusObject& /*object*/, sd_bus_message* call) {
  return sd_bus_reply_method_return(call, "a(sss)", 1, click_action, "", "");
}

int do_action(const BusObject& object, sd_bus_message* call) {
  std::int32_t index = 0;
  if (const int r = sd_bus_message_read(call, "i", &index); r < 0) return r;
  const AccessibleNode* node = object.server->node(object.id);
  bool done = false;
  if (index == 0 && node != nullptr && node->states.enabled) {
    done = object.server->request(AccessibleRequest{AccessibleRequest::Kind::press, object.id, {}});
  }
  return sd_bus_reply_method_return(call, "b", done ? 1 : 0);
}

const sd_bus_vtable action_vtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("NActions", "i", property<get_n_actions>, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("GetDescription", "i", "s", method<get_action_empty>, 0),
    SD_BUS_METHOD("GetName", "i", "s", method<get_action_name>, 0),
    SD_BUS_METHOD("GetLocalizedName", "i", "s", method<get_action_name>, 0),
    SD_BUS_METHOD("GetKeyBinding", "i", "s", method<get_action_empty>, 0),
    SD_BUS_METHOD("GetActions", "", "a(sss)", method<get_actions>, 0),
    SD_BUS_METHOD("DoAction", "i", "b", method<do_action>, 0),
    SD_BUS_VTABLE_END,
};

}  // namespace atspi
