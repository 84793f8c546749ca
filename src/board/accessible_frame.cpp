#include "board/accessible_frame.h"

#include <algorithm>
#include <utility>

#include <imgui.h>
#include <imgui_internal.h>

#include "core/frame_context.h"
#include "core/ui_texts.h"

namespace {

// Toolkit coordinates to window points: from the client area's top left,
// divided by the toolkit units per point.
PointRect window_points(const ImVec2& min, const ImVec2& max, const FrameContext& ctx) {
  const ImVec2 origin = ImGui::GetMainViewport()->Pos;
  const float scale = ctx.scale() > 0.0f ? ctx.scale() : 1.0f;
  return PointRect{(min.x - origin.x) / scale, (min.y - origin.y) / scale, (max.x - min.x) / scale,
                   (max.y - min.y) / scale};
}

// The keyboard focus as the user meets it: the field being edited, or the
// item the focus ring is on. The toolkit's navigation also keeps an item
// while no ring shows (the first field from the start, the last button
// clicked), where typing goes nowhere and Tab lands first; that is no focus.
// Internal: neither the active item nor the ring's visibility is public.
bool item_has_keyboard_focus() {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  const ImGuiID id = ImGui::GetItemID();
  return id != 0 && (g.ActiveId == id || (g.NavId == id && g.NavCursorVisible));
}

}  // namespace

void AccessibleFrame::receive(std::vector<AccessibleRequest> requests_between_frames) {
  received.insert(received.end(), std::make_move_iterator(requests_between_frames.begin()),
                  std::make_move_iterator(requests_between_frames.end()));
}

void AccessibleFrame::begin(const FrameContext& ctx) {
  requests = std::move(received);
  received.clear();
  board.nodes.clear();
  const ImGuiViewport& viewport = *ImGui::GetMainViewport();
  AccessibleNode& window =
      add(accessible_id_window, AccessibleRole::window, std::string(ui_text::app_name), viewport.Pos,
          ImVec2(viewport.Pos.x + viewport.Size.x, viewport.Pos.y + viewport.Size.y), ctx);
  window.parent = 0;
}

AccessibleNode& AccessibleFrame::add(AccessibleId id, AccessibleRole role, std::string name,
                                     const ImVec2& min, const ImVec2& max, const FrameContext& ctx) {
  AccessibleNode& node = board.nodes.emplace_back();
  node.id = id;
  node.parent = accessible_id_window;
  node.role = role;
  node.name = std::move(name);
  node.bounds = window_points(min, max, ctx);
  return node;
}

bool AccessibleFrame::item_focused() { return item_has_keyboard_focus(); }

AccessibleNode& AccessibleFrame::add_item(AccessibleId id, AccessibleRole role, std::string name,
                                          const FrameContext& ctx) {
  AccessibleNode& node =
      add(id, role, std::move(name), ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), ctx);
  node.states.focused = item_has_keyboard_focus();
  return node;
}

bool AccessibleFrame::take(AccessibleRequest::Kind kind, AccessibleId id) {
  const auto found = std::find_if(requests.begin(), requests.end(), [&](const AccessibleRequest& request) {
    return request.kind == kind && request.node == id;
  });
  if (found == requests.end()) return false;
  requests.erase(found);
  return true;
}

std::optional<std::string> AccessibleFrame::take_text(AccessibleId id) {
  std::optional<std::string> text;
  std::erase_if(requests, [&](AccessibleRequest& request) {
    if (request.kind != AccessibleRequest::Kind::set_text || request.node != id) return false;
    text = std::move(request.text);
    return true;
  });
  return text;
}
