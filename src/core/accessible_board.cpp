#include "core/accessible_board.h"

#include <algorithm>
#include <cmath>

// A picture holds a score of nodes, so plain scans beat any index here.

namespace {

// The ids of the nodes whose parent is `parent`, sorted so that two sets
// compare whatever the order of their members.
std::vector<AccessibleId> children_of(const AccessibleBoard& board, AccessibleId parent) {
  std::vector<AccessibleId> children;
  for (const AccessibleNode& node : board.nodes) {
    if (node.parent == parent && node.id != parent) children.push_back(node.id);
  }
  std::sort(children.begin(), children.end());
  return children;
}

AccessibleEvent changed(AccessibleEventKind kind, AccessibleId node) {
  AccessibleEvent event;
  event.kind = kind;
  event.node = node;
  return event;
}

AccessibleEvent changed_text(AccessibleEventKind kind, AccessibleId node, const std::string& before,
                             const std::string& after) {
  AccessibleEvent event = changed(kind, node);
  event.before = before;
  event.after = after;
  return event;
}

AccessibleEvent changed_state(AccessibleEventKind kind, AccessibleId node, bool now) {
  AccessibleEvent event = changed(kind, node);
  event.now = now;
  return event;
}

}  // namespace

const AccessibleNode* find_node(const AccessibleBoard& board, AccessibleId id) {
  const auto found = std::find_if(board.nodes.begin(), board.nodes.end(),
                                  [id](const AccessibleNode& node) { return node.id == id; });
  return found == board.nodes.end() ? nullptr : &*found;
}

const AccessibleNode* focused_node(const AccessibleBoard& board) {
  const auto found = std::find_if(board.nodes.begin(), board.nodes.end(),
                                  [](const AccessibleNode& node) { return node.states.focused; });
  return found == board.nodes.end() ? nullptr : &*found;
}

PixelRect screen_pixels(const AccessibleBoard& board, const PointRect& rect) {
  const auto pixels = [&board](float points) { return static_cast<int>(std::lround(points * board.scale)); };
  const int left = pixels(rect.x);
  const int top = pixels(rect.y);
  return PixelRect{board.screen_x + left, board.screen_y + top, pixels(rect.x + rect.width) - left,
                   pixels(rect.y + rect.height) - top};
}

std::vector<AccessibleEvent> compare_boards(const AccessibleBoard& before, const AccessibleBoard& after) {
  std::vector<AccessibleEvent> events;

  if (before.window_active != after.window_active) {
    events.push_back(changed(
        after.window_active ? AccessibleEventKind::window_activated : AccessibleEventKind::window_deactivated,
        accessible_id_window));
  }

  // A node new in `after` has nothing to compare: its parent's children
  // changed, and a reader asks for the new node when it wants it.
  for (const AccessibleNode& now : after.nodes) {
    const AccessibleNode* was = find_node(before, now.id);
    if (was == nullptr) continue;
    if (was->name != now.name) {
      events.push_back(changed_text(AccessibleEventKind::name_changed, now.id, was->name, now.name));
    }
    if (was->text != now.text) {
      events.push_back(changed_text(AccessibleEventKind::text_changed, now.id, was->text, now.text));
    }
    if (was->states.enabled != now.states.enabled) {
      events.push_back(changed_state(AccessibleEventKind::enabled_changed, now.id, now.states.enabled));
    }
    if (was->states.invalid != now.states.invalid) {
      events.push_back(changed_state(AccessibleEventKind::invalid_changed, now.id, now.states.invalid));
    }
    if (!(was->bounds == now.bounds)) events.push_back(changed(AccessibleEventKind::bounds_changed, now.id));
    if (children_of(before, now.id) != children_of(after, now.id)) {
      events.push_back(changed(AccessibleEventKind::children_changed, now.id));
    }
  }

  // Focus that stays on the same node, or leaves every node, is no move.
  const AccessibleNode* focus_before = focused_node(before);
  const AccessibleNode* focus_after = focused_node(after);
  if (focus_after != nullptr && (focus_before == nullptr || focus_before->id != focus_after->id)) {
    events.push_back(changed(AccessibleEventKind::focus_moved, focus_after->id));
  }
  return events;
}
