#pragma once
// The board's picture as AT-SPI2 sees it: object paths, interface names,
// AT-SPI's role, state and coordinate numbers, and what each node of the
// picture is on the bus (its role, the text its Text interface reads, its
// description, its rectangle in the coordinates a client asks for). Nothing
// here touches the bus.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/accessible_board.h"

namespace atspi {

inline constexpr const char* accessible_prefix = "/org/a11y/atspi/accessible";
inline constexpr const char* root_path = "/org/a11y/atspi/accessible/root";
inline constexpr const char* null_path = "/org/a11y/atspi/null";
inline constexpr const char* cache_path = "/org/a11y/atspi/cache";
inline constexpr const char* registry_name = "org.a11y.atspi.Registry";

inline constexpr const char* accessible_interface = "org.a11y.atspi.Accessible";
inline constexpr const char* application_interface = "org.a11y.atspi.Application";
inline constexpr const char* component_interface = "org.a11y.atspi.Component";
inline constexpr const char* text_interface = "org.a11y.atspi.Text";
inline constexpr const char* editable_text_interface = "org.a11y.atspi.EditableText";
inline constexpr const char* action_interface = "org.a11y.atspi.Action";
inline constexpr const char* cache_interface = "org.a11y.atspi.Cache";
inline constexpr const char* object_event_interface = "org.a11y.atspi.Event.Object";
inline constexpr const char* window_event_interface = "org.a11y.atspi.Event.Window";
inline constexpr const char* focus_event_interface = "org.a11y.atspi.Event.Focus";

inline constexpr const char* application_name = "Tessavo";
inline constexpr const char* locale_name = "zh_TW";
inline constexpr const char* version = TESSAVO_VERSION;
inline constexpr const char* atspi_version = "2.1";
inline constexpr const char* no_text = "";

// AT-SPI's numbers (AtspiRole, AtspiStateType, AtspiCoordType, AtspiLayer,
// AtspiTextBoundaryType, AtspiTextGranularity).
enum : std::uint32_t {
  role_frame = 23,
  role_label = 29,
  role_push_button = 43,
  role_status_bar = 54,
  role_application = 75,
  role_entry = 79,
  role_heading = 83,
};
enum : std::uint32_t {
  state_active = 1,
  state_editable = 7,
  state_enabled = 8,
  state_focusable = 11,
  state_focused = 12,
  state_sensitive = 24,
  state_showing = 25,
  state_single_line = 26,
  state_visible = 30,
  state_invalid_entry = 36,
  state_read_only = 43,
};
enum : std::uint32_t { coords_screen = 0, coords_window = 1, coords_parent = 2 };
enum : std::uint32_t { layer_widget = 3, layer_window = 7 };
enum : std::uint32_t {
  boundary_char = 0,
  boundary_word_start = 1,
  boundary_word_end = 2,
};
enum : std::uint32_t { granularity_char = 0, granularity_word = 1 };

[[nodiscard]] std::uint32_t atspi_role(AccessibleRole role);
// The English names libatspi gives the roles; screen readers translate them.
[[nodiscard]] const char* role_name(std::uint32_t role);
[[nodiscard]] bool has_text(AccessibleRole role);

// What the Text interface reads: a field's contents; for labels what they
// show, which their name holds when the picture gives no separate text.
[[nodiscard]] const std::string& shown_text(const AccessibleNode& node);
// The name of the node that describes `id`, or empty.
[[nodiscard]] std::string description_of(const AccessibleBoard& board, AccessibleId id);

// `node`'s rectangle in the coordinates a client asked for: the screen, the
// window's client area, or the parent's rectangle.
[[nodiscard]] PixelRect extents_of(const AccessibleBoard& board, const AccessibleNode& node,
                                   std::uint32_t coords);
// Characters [first, end) of `count` within `box`.
[[nodiscard]] PixelRect character_extents(const PixelRect& box, std::size_t count, std::size_t first,
                                          std::size_t end);
// The character of `count` within `box` under the point; none outside the
// box or when there are no characters.
[[nodiscard]] std::optional<std::size_t> character_at_point(const PixelRect& box, std::size_t count, int x,
                                                            int y);

[[nodiscard]] std::string path_of(AccessibleId id);

// `board` with every text one the bus takes: sd-bus refuses a message with
// a string that is not valid UTF-8 or holds a noncharacter, which would fail
// a whole reply (Cache.GetItems) for one node's text. Offsets into the texts
// stay the same.
[[nodiscard]] std::shared_ptr<const AccessibleBoard> bus_picture(const AccessibleBoard& board);

}  // namespace atspi
