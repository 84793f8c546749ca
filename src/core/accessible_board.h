#pragma once
// The board as assistive technology sees it: a plain picture of fixed nodes
// (window, heading, subtitle, per row a label, an amount field, a result and a
// copy button, then the status line and the refresh button), rebuilt by the
// board's controls every frame. Each platform's adapter in shell/ serves
// screen readers from the latest picture and hands their requests back as
// plain values; comparing two pictures gives the events to announce. Nothing
// here knows a toolkit or a platform.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class AccessibleRole : std::uint8_t {
  window,      // the frame: the application's one top-level window
  heading,     // the program's title line
  label,       // static text: subtitle, a row's name/code and rate, a result
  text_field,  // an amount field
  button,      // a copy button, the refresh button
  status,      // the status line: a live region, an alert while it shows an error
};

struct AccessibleStates {
  bool focused = false;
  bool enabled = true;
  bool focusable = false;
  bool editable = false;
  bool read_only = false;
  bool invalid = false;  // an amount the converter cannot read; an error status
  friend bool operator==(const AccessibleStates&, const AccessibleStates&) = default;
};

// A rectangle in window points, origin at the client area's top left.
struct PointRect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  friend bool operator==(const PointRect&, const PointRect&) = default;
};

// A rectangle in screen pixels.
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  [[nodiscard]] bool contains(int px, int py) const {
    return px >= x && py >= y && px < x + width && py < y + height;
  }
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// Ids are stable across frames and runs, so that a platform object stays the
// same object while the board changes: see the accessible_id_* helpers.
using AccessibleId = std::uint32_t;

struct AccessibleNode {
  AccessibleId id = 0;
  AccessibleId parent = 0;  // 0 for the window, which has no parent
  AccessibleRole role = AccessibleRole::label;
  std::string name;  // what a listener hears first, naming the row it belongs to
  std::string text;  // the value: a field's text, a label's shown text
  AccessibleStates states;
  PointRect bounds;
  friend bool operator==(const AccessibleNode&, const AccessibleNode&) = default;
};

// The whole picture of one frame. Nodes are in reading order, the window
// first; a node's children follow it in that order.
struct AccessibleBoard {
  std::vector<AccessibleNode> nodes;
  bool window_active = false;  // the window has the keyboard focus of the desktop
  float scale = 1.0f;          // the frame's scale (core/frame_context.h): screen pixels per window point
  // The client area's top left on the screen, in screen pixels.
  int screen_x = 0;
  int screen_y = 0;
  // The same picture to every client: texts, states and places.
  friend bool operator==(const AccessibleBoard&, const AccessibleBoard&) = default;
};

// The parts a row is described by, in their order within the row.
enum class RowPart : std::uint8_t { label = 0, amount = 1, result = 2, copy = 3 };

inline constexpr AccessibleId accessible_id_window = 1;
inline constexpr AccessibleId accessible_id_heading = 2;
inline constexpr AccessibleId accessible_id_subtitle = 3;
inline constexpr AccessibleId accessible_id_status = 4;
inline constexpr AccessibleId accessible_id_refresh = 5;
[[nodiscard]] constexpr AccessibleId accessible_id_row_part(std::uint32_t row, RowPart part) {
  return 16u + row * 4u + static_cast<std::uint32_t>(part);
}

// The node with this id, or none.
[[nodiscard]] const AccessibleNode* find_node(const AccessibleBoard& board, AccessibleId id);
// The node that has the keyboard focus, or none.
[[nodiscard]] const AccessibleNode* focused_node(const AccessibleBoard& board);

// `rect` of `board` on the screen: scaled by the board's scale and moved to
// its client area. Edges are rounded, not sizes, so that neighbours stay
// adjacent.
[[nodiscard]] PixelRect screen_pixels(const AccessibleBoard& board, const PointRect& rect);

// What changed between two pictures, for the adapters to announce.
enum class AccessibleEventKind : std::uint8_t {
  focus_moved,       // node: the newly focused node
  name_changed,      // node: its name differs
  text_changed,      // node: its text differs; before/after hold both texts
  enabled_changed,   // node: its enabled state differs; now holds the new state
  invalid_changed,   // node: its invalid state differs; now holds the new state
  bounds_changed,    // node: its rectangle differs
  window_activated,  // node: the window
  window_deactivated,
  children_changed,  // node: a parent whose set of children differs
};

struct AccessibleEvent {
  AccessibleEventKind kind = AccessibleEventKind::name_changed;
  AccessibleId node = 0;
  std::string before;
  std::string after;
  bool now = false;
  friend bool operator==(const AccessibleEvent&, const AccessibleEvent&) = default;
};

// The events that take `before` to `after`, in reading order of the nodes,
// with window activation first and a focus move last (so that a screen reader
// speaks the new focus after the changes that led to it).
[[nodiscard]] std::vector<AccessibleEvent> compare_boards(const AccessibleBoard& before,
                                                          const AccessibleBoard& after);

// What a screen reader asks the board to do. Adapters queue these on their own
// thread; the UI thread takes them at the start of a frame and performs them
// in that frame exactly as the user's own input would.
struct AccessibleRequest {
  enum class Kind : std::uint8_t {
    press,     // a button's default action: like a click
    set_text,  // replace an amount field's whole text
    focus,     // move the keyboard focus to the node
  };
  Kind kind = Kind::press;
  AccessibleId node = 0;
  std::string text;  // for set_text
  friend bool operator==(const AccessibleRequest&, const AccessibleRequest&) = default;
};
