// What the AT-SPI2 adapter tells clients: the events that take one picture
// to the next (state, property, text, children and bounds changes, window
// activation, focus) and the cache of every object, Cache.GetItems and its
// AddAccessible and RemoveAccessible signals.

#include <algorithm>
#include <string>
#include <vector>

#include "core/accessible_relations.h"
#include "core/character_offsets.h"
#include "shell/accessibility_atspi_server.h"

namespace atspi {

// Turns the difference between two boards into D-Bus signals and serves the object cache. announce
// drives it: nodes that came or went are told first, then each event from compare_boards is sent
// through emit, directly or by way of the state and text helpers. Cache entries have one writer,
// shared by GetItems and AddAccessible. That writer and the index lookups read the server's own
// board and not the one passed in, so the server must already hold the new picture when announce
// runs.
void Server::emit(AccessibleId id, const char* interface, const char* member, const char* detail, int detail1,
                  int detail2, const char* data_type,
                  const std::function<int(sd_bus_message*)>& append_data) {
  send_signal(bus.get(), object_path(id).c_str(), interface, member, [&](sd_bus_message* signal) {
    int r = 0;
    // The shared event body is a detail string, two integers, a variant and a dictionary.
    // `data_type` must describe exactly what `append_data` writes; if a step fails, the negative
    // result makes send_signal drop the signal.
    if ((r = sd_bus_message_append(signal, "sii", detail, detail1, detail2)) < 0 ||
        (r = sd_bus_message_open_container(signal, 'v', data_type)) < 0 || (r = append_data(signal)) < 0 ||
        (r = sd_bus_message_close_container(signal)) < 0) {
      return r;
    }
    // The closing dictionary is sent with no entries, but has to be there to complete the
    // signature.
    return sd_bus_message_append(signal, "a{sv}", 0);
  });
}

// Capturing `text` by reference is enough, because the callback runs before emit returns.
void Server::emit(AccessibleId id, const char* interface, const char* member, const char* detail, int detail1,
                  int detail2, const std::string& text) {
  emit(id, interface, member, detail, detail1, detail2, "s",
       [&text](sd_bus_message* m) { return sd_bus_message_append(m, "s", text.c_str()); });
}

// The new value travels in the first number, 1 for set and 0 for cleared; the variant holds only a
// filler zero.
void Server::emit_state(AccessibleId id, const char* state, bool now) {
  emit(id, object_event_interface, "StateChanged", state, now ? 1 : 0, 0, "i",
       [](sd_bus_message* m) { return sd_bus_message_append(m, "i", 0); });
}

void Server::emit_text_change(const AccessibleNode& before, const AccessibleNode& after) {
  const std::string& was = shown_text(before);
  const std::string& now = shown_text(after);
  // Needed because name changes also lead here, even when the shown text stayed the same.
  if (was == now) return;
  // Positions and lengths count characters, not bytes. If "120" becomes "150" and the edit is
  // start 1, one removed, one inserted, clients hear delete "2" at 1, then insert "5" at 1.
  const TextEdit edit = text_edit_between(was, now);
  const auto send = [&](const char* kind, const std::string& text, std::size_t length) {
    const std::string part(character_slice(text, edit.start, edit.start + length));
    emit(after.id, object_event_interface, "TextChanged", kind, static_cast<int>(edit.start),
         static_cast<int>(length), part);
  };
  // The deletion is cut from the old text and the insertion from the new, both at the same start.
  // Deleting first lets a client that replays the two in order arrive at the new text; a part of
  // zero length is not sent.
  if (edit.removed > 0) send("delete", was, edit.removed);
  if (edit.inserted > 0) send("insert", now, edit.inserted);
}

// The fields follow the signature in order: the object, the application, the parent, index and
// child count, interfaces, name, role, description, states. Changing one means changing the
// signature here and in get_items together.
int Server::append_cache_item(sd_bus_message* message, AccessibleId id) const {
  const AccessibleNode* found = node(id);
  int r = 0;
  if ((r = sd_bus_message_open_container(message, 'r', "(so)(so)(so)iiassusau")) < 0 ||
      (r = append_reference(message, id)) < 0 || (r = append_reference(message, 0)) < 0 ||
      (r = append_parent(message, id)) < 0 ||
      (r = sd_bus_message_append(message, "ii", index_in_parent(id),
                                 static_cast<std::int32_t>(children_of(id).size()))) < 0 ||
      (r = append_array(message, "s", interfaces_of(id), append_string)) < 0) {
    return r;
  }
  const std::array<std::uint32_t, 2> states = states_of(id);
  // The application root has no node, so its name and role come from constants, as they do in the
  // property getters.
  if ((r = sd_bus_message_append(message, "sus", found != nullptr ? found->name.c_str() : application_name,
                                 found != nullptr ? atspi_role(found->role) : role_application,
                                 description_of(board(), id).c_str())) < 0 ||
      (r = sd_bus_message_append(message, "au", 2, states[0], states[1])) < 0) {
    return r;
  }
  return sd_bus_message_close_container(message);
}

// A static callback, since sd-bus calls plain functions; `self` is the pointer registered with it
// and must be the Server.
int Server::get_items(sd_bus_message* call, void* self, sd_bus_error* /*error*/) {
  const auto& server = *static_cast<const Server*>(self);
  return reply_with(call, [&server](sd_bus_message* reply) {
    // The element type has brackets because each element is a struct; append_cache_item opens that
    // struct with the same contents without them.
    return append_array(reply, "((so)(so)(so)iiassusau)", server.objects,
                        [&server](sd_bus_message* m, const BusObject& object) {
                          return server.append_cache_item(m, object.id);
                        });
  });
}

// Nodes that came or went: their parents' children changed, and the cache
// gains or loses them.
void Server::emit_structure(const AccessibleBoard& before, const AccessibleBoard& after) {
  for (const AccessibleNode& was : before.nodes) {
    // Id 0 is skipped as the root, which neither comes nor goes. A node is matched by id alone, so
    // one that kept its id but changed is left to the events in announce.
    if (was.id == 0 || find_node(after, was.id) != nullptr) continue;
    const std::string path = path_of(was.id);
    // The index is sent as 0 because the node has no place in the new tree; an added node below
    // gets its real index.
    emit(was.parent, object_event_interface, "ChildrenChanged", "remove", 0, 0, "(so)",
         [&](sd_bus_message* m) { return append_reference(m, was.id); });
    // Sends only the reference, bus name and path, since the node's other fields can no longer be
    // looked up on the current board.
    sd_bus_emit_signal(bus.get(), cache_path, cache_interface, "RemoveAccessible", "(so)",
                       unique_name.c_str(), path.c_str());
  }
  for (const AccessibleNode& now : after.nodes) {
    if (now.id == 0 || find_node(before, now.id) != nullptr) continue;
    emit(now.parent, object_event_interface, "ChildrenChanged", "add", index_in_parent(now.id), 0, "(so)",
         [&](sd_bus_message* m) { return append_reference(m, now.id); });
    // A new node's whole cache entry is sent, so a client can store it without asking back.
    send_signal(bus.get(), cache_path, cache_interface, "AddAccessible",
                [&](sd_bus_message* m) { return append_cache_item(m, now.id); });
  }
}

void Server::announce(const AccessibleBoard& before, const AccessibleBoard& after) {
  // Comes before the other events so that clients know of a new node by the time something is said
  // about it.
  emit_structure(before, after);
  const AccessibleNode* focus_before = focused_node(before);
  const AccessibleNode* focus_after = focused_node(after);
  // True for a move from node 4 to node 7 or to none; false when 4 keeps the focus or when nothing
  // had it before.
  const bool focus_left =
      focus_before != nullptr && (focus_after == nullptr || focus_after->id != focus_before->id);
  // One node can bring both a name and a text event, and both reach the text step; this list keeps
  // its edit from being sent twice, which would make a replaying client apply it twice.
  std::vector<AccessibleId> texts_told;
  for (const AccessibleEvent& event : compare_boards(before, after)) {
    const AccessibleNode* was = find_node(before, event.node);
    const AccessibleNode* now = find_node(after, event.node);
    switch (event.kind) {
      case AccessibleEventKind::focus_moved:
        // The node that lost the focus says so first.
        if (focus_left && find_node(after, focus_before->id) != nullptr) {
          emit_state(focus_before->id, "focused", false);
        }
        emit_state(event.node, "focused", true);
        emit(event.node, focus_event_interface, "Focus", "", 0, 0, "i",
             [](sd_bus_message* m) { return sd_bus_message_append(m, "i", 0); });
        break;
      case AccessibleEventKind::name_changed:
        emit(event.node, object_event_interface, "PropertyChange", "accessible-name", 0, 0, event.after);
        // A node's name may serve as the description of others, so each node it describes reports
        // a changed description with the same new text.
        for (const AccessibleNode& described : after.nodes) {
          const AccessibleNode* source = describing_node(after, described.id);
          if (source == nullptr || source->id != event.node) continue;
          emit(described.id, object_event_interface, "PropertyChange", "accessible-description", 0, 0,
               event.after);
        }
        // For a node that shows text, a new name may also be new text, so the text step runs too.
        [[fallthrough]];
      case AccessibleEventKind::text_changed:
        if (was != nullptr && now != nullptr && has_text(now->role) &&
            std::find(texts_told.begin(), texts_told.end(), event.node) == texts_told.end()) {
          texts_told.push_back(event.node);
          emit_text_change(*was, *now);
        }
        break;
      case AccessibleEventKind::enabled_changed:
        // One flag on the board stands for two AT-SPI states, which are always told together.
        emit_state(event.node, "enabled", event.now);
        emit_state(event.node, "sensitive", event.now);
        break;
      case AccessibleEventKind::invalid_changed:
        emit_state(event.node, "invalid-entry", event.now);
        break;
      case AccessibleEventKind::bounds_changed:
        if (now != nullptr) {
          // Bounds are announced in screen coordinates, whatever system a client uses in its own
          // queries.
          const PixelRect rect = extents_of(after, *now, coords_screen);
          emit(event.node, object_event_interface, "BoundsChanged", "", 0, 0, "(iiii)",
               [&rect](sd_bus_message* m) {
                 return sd_bus_message_append(m, "(iiii)", rect.x, rect.y, rect.width, rect.height);
               });
        }
        break;
      case AccessibleEventKind::window_activated:
      case AccessibleEventKind::window_deactivated: {
        const bool activated = event.kind == AccessibleEventKind::window_activated;
        // The event carries the window's name, or an empty text when the node is not on the new
        // board.
        emit(event.node, window_event_interface, activated ? "Activate" : "Deactivate", "", 0, 0,
             now != nullptr ? now->name : std::string());
        emit_state(event.node, "active", activated);
        break;
      }
      case AccessibleEventKind::children_changed:
        break;  // told by emit_structure, which knows which child came or went
    }
  }
  // Focus that left every node moves nowhere: no focus event, but the node
  // that had it says it lost it.
  if (focus_left && focus_after == nullptr && find_node(after, focus_before->id) != nullptr) {
    emit_state(focus_before->id, "focused", false);
  }
}

}  // namespace atspi
