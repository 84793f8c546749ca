// AT-SPI2's Component interface: where each node is, what lies under a
// point, the focus; moving and resizing are declined.

#include <cstdint>
#include <optional>
#include <vector>

#include "shell/accessibility_atspi_server.h"

namespace atspi {

// Answers where an object lies and what is under a point, and takes focus requests. Position
// questions measure the node on the server's current board in the coordinate system the client
// names, so a point and the rectangle it is tested against must share that system. An object
// without a node has no rectangle here, which Contains answers with false and the other getters
// with a default one. Focus is not moved on this thread but passed as a request to the UI thread.
std::optional<PixelRect> extents_of(const BusObject& object, std::uint32_t coords) {
  const AccessibleNode* node = object.server->node(object.id);
  if (node == nullptr) return std::nullopt;
  return extents_of(object.server->board(), *node, coords);
}

int contains(const BusObject& object, sd_bus_message* call) {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t coords = 0;
  if (const int r = sd_bus_message_read(call, "iiu", &x, &y, &coords); r < 0) return r;
  const auto rect = extents_of(object, coords);
  // The rectangle is tested for presence first, so an object without a node never reaches the
  // dereference.
  return sd_bus_reply_method_return(call, "b", rect && rect->contains(x, y) ? 1 : 0);
}

// The deepest node under the point among `object`'s descendants, the last in
// reading order where several overlap.
int get_accessible_at_point(const BusObject& object, sd_bus_message* call) {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t coords = 0;
  if (const int r = sd_bus_message_read(call, "iiu", &x, &y, &coords); r < 0) return r;
  const Server& server = *object.server;
  // Stays empty when no child lies under the point, and the reply is then the null reference;
  // `object` itself is never the answer.
  std::optional<AccessibleId> hit;
  std::vector<AccessibleId> level = server.children_of(object.id);
  // Goes down one level per round. If the point is in node 2 and in its child 6, the first round
  // sets hit to 2, the second to 6, and the loop ends when 6 has no children.
  while (!level.empty()) {
    std::optional<AccessibleId> found;
    for (const AccessibleId child : level) {
      const AccessibleNode* node = server.node(child);
      // There is no break: a later child that also contains the point replaces the earlier one.
      if (node != nullptr && extents_of(server.board(), *node, coords).contains(x, y)) found = child;
    }
    // No child here contains the point, so the parent found in the round before stays the answer.
    // A child reaching outside its parent is therefore not found there.
    if (!found) break;
    hit = found;
    level = server.children_of(*found);
  }
  return reply_with_reference(call, server, hit);
}

int get_extents(const BusObject& object, sd_bus_message* call) {
  std::uint32_t coords = 0;
  if (const int r = sd_bus_message_read(call, "u", &coords); r < 0) return r;
  const PixelRect rect = extents_of(object, coords).value_or(PixelRect{});
  return sd_bus_reply_method_return(call, "(iiii)", rect.x, rect.y, rect.width, rect.height);
}

// Returns two separate integers, unlike GetExtents, whose four are wrapped in one struct; the
// signatures in the vtable differ accordingly.
int get_position(const BusObject& object, sd_bus_message* call) {
  std::uint32_t coords = 0;
  if (const int r = sd_bus_message_read(call, "u", &coords); r < 0) return r;
  const PixelRect rect = extents_of(object, coords).value_or(PixelRect{});
  return sd_bus_reply_method_return(call, "ii", rect.x, rect.y);
}

// The call names no coordinate system, so the window's is used; only width and height are sent,
// not the origin.
int get_size(const BusObject& object, sd_bus_message* call) {
  const PixelRect rect = extents_of(object, coords_window).value_or(PixelRect{});
  return sd_bus_reply_method_return(call, "ii", rect.width, rect.height);
}

// Only the frame is on the window layer; the application root also counts as a widget here.
int get_layer(const BusObject& object, sd_bus_message* call) {
  return sd_bus_reply_method_return(call, "u", role_of(object) == role_frame ? layer_window : layer_widget);
}

int get_mdi_z_order(const BusObject& /*object*/, sd_bus_message* call) {
  return sd_bus_reply_method_return(call, "n", static_cast<std::int16_t>(0));
}

int grab_focus(const BusObject& object, sd_bus_message* call) {
  const AccessibleNode* node = object.server->node(object.id);
  bool done = false;
  // A disabled or unfocusable node gets false and no request is made. True means that the request
  // was taken, not that the focus has already moved.
  if (node != nullptr && node->states.focusable && node->states.enabled) {
    done = object.server->request(AccessibleRequest{AccessibleRequest::Kind::focus, object.id, {}});
  }
  return sd_bus_reply_method_return(call, "b", done ? 1 : 0);
}

int get_alpha(const BusObject& /*object*/, sd_bus_message* call) {
  // The literal must be a double: "d" reads one from the variable arguments, and a plain 1 would
  // be passed as an int.
  return sd_bus_reply_method_return(call, "d", 1.0);
}

// The board is laid out by the program: moving, resizing and scrolling
// requests are declined.
int decline(const BusObject& /*object*/, sd_bus_message* call) {
  // Reads none of the call's arguments, so one handler serves methods with different inputs, such
  // as "iiiiu" and "u". Each must declare a "b" result, as the text-editing methods bound to it do
  // too.
  return sd_bus_reply_method_return(call, "b", 0);
}

const sd_bus_vtable component_vtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Contains", "iiu", "b", method<contains>, 0),
    SD_BUS_METHOD("GetAccessibleAtPoint", "iiu", "(so)", method<get_accessible_at_point>, 0),
    SD_BUS_METHOD("GetExtents", "u", "(iiii)", method<get_extents>, 0),
    SD_BUS_METHOD("GetPosition", "u", "ii", method<get_position>, 0),
    SD_BUS_METHOD("GetSize", "", "ii", method<get_size>, 0),
    SD_BUS_METHOD("GetLayer", "", "u", method<get_layer>, 0),
    SD_BUS_METHOD("GetMDIZOrder", "", "n", method<get_mdi_z_order>, 0),
    SD_BUS_METHOD("GrabFocus", "", "b", method<grab_focus>, 0),
    SD_BUS_METHOD("GetAlpha", "", "d", method<get_alpha>, 0),
    SD_BUS_METHOD("SetExtents", "iiiiu", "b", method<decline>, 0),
    SD_BUS_METHOD("SetPosition", "iiu", "b", method<decline>, 0),
    SD_BUS_METHOD("SetSize", "ii", "b", method<decline>, 0),
    SD_BUS_METHOD("ScrollTo", "u", "b", method<decline>, 0),
    SD_BUS_METHOD("ScrollToPoint", "uii", "b", method<decline>, 0),
    SD_BUS_VTABLE_END,
};

}  // namespace atspi
