/*
 * Turns the nodes of a board picture into the values the bus thread serves: role numbers and
 * names, texts, rectangles and object paths. The functions keep no state; each works from its
 * arguments alone. A new picture first goes through bus_picture, and Server::take_picture keeps
 * that cleaned copy as the current one.
 */
#include "shell/accessibility_atspi_nodes.h"

#include <algorithm>
#include <cmath>

#include "core/accessible_relations.h"
#include "core/unicode.h"

namespace atspi {

std::uint32_t atspi_role(AccessibleRole role) {
  switch (role) {
    case AccessibleRole::window:
      return role_frame;
    case AccessibleRole::heading:
      return role_heading;
    case AccessibleRole::label:
      return role_label;
    case AccessibleRole::text_field:
      return role_entry;
    case AccessibleRole::button:
      return role_push_button;
    case AccessibleRole::status:
      return role_status_bar;
  }
  // A value outside the cases above still gets a valid role number, that of a label.
  return role_label;
}

const char* role_name(std::uint32_t role) {
  switch (role) {
    case role_frame:
      return "frame";
    case role_heading:
      return "heading";
    case role_entry:
      return "entry";
    case role_push_button:
      return "push button";
    case role_status_bar:
      return "status bar";
    case role_application:
      return "application";
    default:
      return "label";
  }
}

bool has_text(AccessibleRole role) {
  return role != AccessibleRole::window && role != AccessibleRole::button;
}

const std::string& shown_text(const AccessibleNode& node) {
  // An empty field must read as empty; falling back to its name would present the name as typed
  // contents.
  if (node.role == AccessibleRole::text_field || !node.text.empty()) return node.text;
  return node.name;
}

std::string description_of(const AccessibleBoard& board, AccessibleId id) {
  const AccessibleNode* source = describing_node(board, id);
  return source != nullptr ? source->name : std::string();
}

PixelRect extents_of(const AccessibleBoard& board, const AccessibleNode& node, std::uint32_t coords) {
  PixelRect rect = screen_pixels(board, node.bounds);
  // Any value other than screen or parent counts as window coordinates, and so does parent when
  // the parent isn't found. With screen x 110, a window origin of 100 gives 10 and a parent at 104
  // gives 6.
  if (coords == coords_screen) return rect;
  int origin_x = board.screen_x;
  int origin_y = board.screen_y;
  if (coords == coords_parent) {
    if (const AccessibleNode* parent = find_node(board, node.parent); parent != nullptr) {
      const PixelRect box = screen_pixels(board, parent->bounds);
      origin_x = box.x;
      origin_y = box.y;
    }
  }
  rect.x -= origin_x;
  rect.y -= origin_y;
  return rect;
}

// A character's box, taking the characters as sharing the node's width
// evenly: the picture holds no glyph positions, and this keeps a reader's
// highlight on the right node and roughly on the character.
PixelRect character_extents(const PixelRect& box, std::size_t count, std::size_t first, std::size_t end) {
  if (count == 0) return PixelRect{box.x, box.y, 0, box.height};
  const double step = static_cast<double>(box.width) / static_cast<double>(count);
  // Both edges are rounded from the box's left, so neighbours meet without gaps: width 10 with 3
  // characters has edges at 0, 3, 7 and 10.
  const int left = box.x + static_cast<int>(std::lround(step * static_cast<double>(first)));
  const int right = box.x + static_cast<int>(std::lround(step * static_cast<double>(end)));
  return PixelRect{left, box.y, right - left, box.height};
}

std::optional<std::size_t> character_at_point(const PixelRect& box, std::size_t count, int x, int y) {
  // Zero is ruled out first, since count - 1 below would wrap around.
  if (count == 0 || !box.contains(x, y)) return std::nullopt;
  const double step = static_cast<double>(box.width) / static_cast<double>(count);
  return static_cast<std::size_t>(
      std::min<double>(static_cast<double>(x - box.x) / step, static_cast<double>(count - 1)));
}

// Server::object_at parses this form back. Id 0 is the root, which goes by root_path instead.
std::string path_of(AccessibleId id) { return std::string(accessible_prefix) + "/" + std::to_string(id); }

std::shared_ptr<const AccessibleBoard> bus_picture(const AccessibleBoard& board) {
  // Cleans a copy, as the UI thread compares its next picture with the original.
  auto safe = std::make_shared<AccessibleBoard>(board);
  for (AccessibleNode& node : safe->nodes) {
    node.name = decode_utf8_for_interchange(node.name);
    node.text = decode_utf8_for_interchange(node.text);
  }
  return safe;
}

}  // namespace atspi
