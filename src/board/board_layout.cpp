#include "board/board_layout.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "board/draw_units.h"

float spaced_gap_x(const FrameContext& ctx, float value) {
  return ImGui::GetStyle().ItemSpacing.x + points(ctx, value);
}

void add_vertical_space(const FrameContext& ctx, float value) {
  // The dummy item brings one item spacing of its own, which is taken off.
  ImGui::Dummy(ImVec2(0.0f, std::max(0.0f, points(ctx, value) - ImGui::GetStyle().ItemSpacing.y)));
}

float content_right_edge() { return ImGui::GetWindowPos().x + ImGui::GetContentRegionMax().x; }

void place_centred(float x, float band_top, float band_height, float item_height) {
  ImGui::SetCursorScreenPos(ImVec2(x, std::floor(band_top + (band_height - item_height) * 0.5f)));
}

void show_label(std::string_view text, FontRole role, Rgb color) {
  ImGui::PushFont(font_for(role));
  ImGui::PushStyleColor(ImGuiCol_Text, to_imgui_vec4(color));
  text_unformatted(text);
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

bool keyboard_button(const char* label, ImVec2 size) {
  // An inputable item is a Tab stop. Tabbing to it asks it for text input,
  // which a button ignores, so Tab focuses the button without pressing it.
  ImGui::PushItemFlag(ImGuiItemFlags_Inputable, true);
  const bool pressed = ImGui::Button(label, size);
  ImGui::PopItemFlag();

  const ImGuiContext& g = *ImGui::GetCurrentContext();
  const bool enabled = (g.LastItemData.InFlags & ImGuiItemFlags_Disabled) == 0;
  // The same focus that Space presses: shown with its ring, nothing active.
  const bool focused = g.NavId == g.LastItemData.ID && !g.NavDisableHighlight && g.ActiveId == 0;
  const bool return_pressed = ImGui::IsKeyPressedMap(ImGuiKey_Enter, false) ||
                              ImGui::IsKeyPressedMap(ImGuiKey_KeyPadEnter, false);
  return pressed || (enabled && focused && return_pressed);
}
