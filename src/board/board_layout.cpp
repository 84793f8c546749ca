/*
 * Measures and places items from the toolkit's current cursor, style and content region, so each
 * result depends on when it is called.
 */
#include "board/board_layout.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "board/draw_units.h"

float spaced_gap_x(const FrameContext& ctx, float value) {
  return ImGui::GetStyle().ItemSpacing.x + points(ctx, value);
}

void add_vertical_space(const FrameContext& ctx, float value) {
  // The dummy item brings one item spacing of its own, which is taken off.
  ImGui::Dummy(ImVec2(0.0f, std::max(0.0f, points(ctx, value) - ImGui::GetStyle().ItemSpacing.y)));
}

// While the rate card lays out its rows, this gives the card's narrowed inner edge.
float content_right_edge() { return ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x; }

void place_centred(float x, float band_top, float band_height, float item_height) {
  // Rounded down to a whole unit: 28 units in a 31 unit band from 10 give 11.5, so 11. An item
  // taller than the band starts above it.
  ImGui::SetCursorScreenPos(ImVec2(x, std::floor(band_top + (band_height - item_height) * 0.5f)));
}

void show_label(std::string_view text, FontRole role, Rgb color) {
  push_font(role);
  ImGui::PushStyleColor(ImGuiCol_Text, to_imgui_vec4(color));
  text_unformatted(text);
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

bool keyboard_button(const char* label, ImVec2 size) { return ImGui::Button(label, size); }
