#pragma once
// Layout helpers shared by the board's controls. Dear ImGui lays items out top
// to bottom and, with SameLine, left to right along a top edge; the board needs
// rows whose items are centred vertically and cells flush against a right
// edge, so the controls measure themselves first and the row places them.

#include <string_view>

#include <imgui.h>

#include "board/font_roles.h"
#include "core/palette.h"

class FrameContext;

// The gap that an extra space of `value` points makes between two neighbouring
// items: the toolkit's item spacing plus the space.
[[nodiscard]] float spaced_gap_x(const FrameContext& ctx, float value);

// A vertical space of `value` points on top of the toolkit's item spacing.
void add_vertical_space(const FrameContext& ctx, float value);

// The right edge of the current content region, in screen coordinates.
[[nodiscard]] float content_right_edge();

// Moves the cursor to `x` and to the top at which an item `item_height` tall
// sits centred in a band from `band_top` that is `band_height` tall.
void place_centred(float x, float band_top, float band_height, float item_height);

// Text as Dear ImGui wants it: a begin and an end pointer.
inline void text_unformatted(std::string_view text) {
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
}

// A button that the keyboard reaches and presses: Tab and Shift+Tab stop at
// it unless it is disabled, and Return or Space press it when it has the
// keyboard focus (the toolkit's own navigation does all of this).
bool keyboard_button(const char* label, ImVec2 size = ImVec2(0.0f, 0.0f));

// One plain label in the font of `role` and in `color`.
void show_label(std::string_view text, FontRole role, Rgb color);
