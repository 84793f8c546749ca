// The converted amount and the copy button, laid out right to left from the
// cell's right edge: the button, a 4 point space, then the amount. The amount
// is a read-only, frameless text field so that its text can be selected and
// copied with the mouse and the keyboard.

#include "board/copy_cell.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "board/board_layout.h"
#include "board/draw_units.h"
#include "board/font_roles.h"
#include "core/conversion.h"
#include "core/ui_texts.h"

namespace {

constexpr float button_min_width_points = 48.0f;
constexpr float button_min_height_points = 24.0f;
constexpr float label_gap_points = 4.0f;

std::string_view caption(bool recently_copied_flag) {
  return recently_copied_flag ? ui_text::copied : ui_text::copy;
}

ImVec2 button_size(bool recently_copied_flag, const FrameContext& ctx) {
  const std::string_view text = caption(recently_copied_flag);
  const ImGuiStyle& style = ImGui::GetStyle();
  push_font(FontRole::caption);
  const ImVec2 text_size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
  ImGui::PopFont();
  return ImVec2(std::max(points(ctx, button_min_width_points), text_size.x + 2.0f * style.FramePadding.x),
                std::max(points(ctx, button_min_height_points), text_size.y + 2.0f * style.FramePadding.y));
}

// The amount field is as wide as its text plus its padding and a caret's
// width, so the text never scrolls.
ImVec2 label_size(std::string_view text) {
  const ImGuiStyle& style = ImGui::GetStyle();
  push_font(FontRole::result);
  const ImVec2 text_size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
  const float height = ImGui::GetFrameHeight();
  ImGui::PopFont();
  return ImVec2(std::ceil(text_size.x) + 2.0f * style.FramePadding.x + 1.0f, height);
}

}  // namespace

ImVec2 copy_cell_size(std::string_view amount_text, bool recently_copied_flag, const FrameContext& ctx) {
  const ImVec2 button = button_size(recently_copied_flag, ctx);
  const ImVec2 label = label_size(amount_text);
  return ImVec2(label.x + spaced_gap_x(ctx, label_gap_points) + button.x, std::max(button.y, label.y));
}

void show_copy_cell(std::string text, std::optional<double> value, bool recently_copied_flag,
                    std::optional<LastCopy>& last_copy, std::string_view code, Rgb result_color,
                    FrameContext& ctx) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImVec2 cell = copy_cell_size(text, recently_copied_flag, ctx);
  const ImVec2 button = button_size(recently_copied_flag, ctx);
  const ImVec2 label = label_size(text);

  // The button first: a copy made now happens before the amount is drawn.
  // "###copy" keeps the button's identity (and keyboard focus) when the
  // caption changes.
  place_centred(origin.x + cell.x - button.x, origin.y, cell.y, button.y);
  std::string button_label(caption(recently_copied_flag));
  button_label += "###copy";
  push_font(FontRole::caption);
  ImGui::BeginDisabled(!value.has_value());
  const bool pressed = keyboard_button(button_label.c_str(), button);
  ImGui::EndDisabled();
  ImGui::PopFont();
  if (pressed && value) {
    ctx.copy_to_clipboard(clipboard_text(*value));
    last_copy = LastCopy{std::string(code), ctx.now()};
  }

  place_centred(origin.x, origin.y, cell.y, label.y);
  push_font(FontRole::result);
  ImGui::PushStyleColor(ImGuiCol_Text, to_imgui_vec4(result_color));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  ImGui::SetNextItemWidth(label.x);
  // Selectable with the mouse, but not a stop of the Tab walk.
  ImGui::PushItemFlag(ImGuiItemFlags_NoTabStop, true);
  ImGui::InputText("##result", &text, ImGuiInputTextFlags_ReadOnly);
  ImGui::PopItemFlag();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor(2);
  ImGui::PopFont();
}
