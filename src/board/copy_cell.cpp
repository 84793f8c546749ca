// The converted amount and the copy button, laid out right to left from the
// cell's right edge: the button, a 4 point space, then the amount. The amount
// is a read-only, frameless text field so that its text can be selected and
// copied with the mouse and the keyboard.

#include "board/copy_cell.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "board/accessible_frame.h"
#include "board/board_layout.h"
#include "board/draw_units.h"
#include "board/font_roles.h"
#include "core/color_contrast.h"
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
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 text = text_size(FontRole::caption, caption(recently_copied_flag));
  return ImVec2(std::max(points(ctx, button_min_width_points), text.x + 2.0f * style.FramePadding.x),
                std::max(points(ctx, button_min_height_points), text.y + 2.0f * style.FramePadding.y));
}

// The toolkit draws a selected text in its own colour, so the amount keeps
// its colour while selected: the theme's selection is lightened or darkened
// towards the card until the amount reads on it.
ImVec4 amount_selection(Rgb result_color, Rgb card_fill) {
  const ImVec4 theme = ImGui::GetStyle().Colors[ImGuiCol_TextSelectedBg];
  const Color shown =
      selection_under(Color{theme.x, theme.y, theme.z}, theme.w, color_of(card_fill), color_of(result_color));
  return ImVec4(shown.r, shown.g, shown.b, 1.0f);
}

// The field's height: the amount's line and the frame's padding.
float label_height() { return font_pixels(FontRole::result) + 2.0f * ImGui::GetStyle().FramePadding.y; }

// The amount field is as wide as its text plus its padding and a caret's
// width, so the text never scrolls.
ImVec2 label_size(std::string_view text) {
  const float text_width = text_size(FontRole::result, text).x;
  return ImVec2(std::ceil(text_width) + 2.0f * ImGui::GetStyle().FramePadding.x + 1.0f, label_height());
}

}  // namespace

float copy_cell_height(const FrameContext& ctx) {
  // Neither the caption's width nor the amount's changes the height.
  return std::max(button_size(false, ctx).y, label_height());
}

CopyCellLayout copy_cell_layout(std::string_view amount_text, bool recently_copied_flag,
                                const FrameContext& ctx) {
  CopyCellLayout layout;
  layout.button = button_size(recently_copied_flag, ctx);
  layout.label = label_size(amount_text);
  layout.cell = ImVec2(layout.label.x + spaced_gap_x(ctx, label_gap_points) + layout.button.x,
                       std::max(layout.button.y, layout.label.y));
  return layout;
}

void show_copy_cell(std::string text, const CopyCellLayout& layout, std::optional<double> value,
                    bool recently_copied_flag, std::optional<LastCopy>& last_copy, std::string_view code,
                    Rgb result_color, const CopyCellNodes& nodes, FrameContext& ctx) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImVec2 cell = layout.cell;
  const ImVec2 button = layout.button;
  const ImVec2 label = layout.label;

  // The button first: a copy made now happens before the amount is drawn.
  // "###copy" keeps the button's identity (and keyboard focus) when the
  // caption changes.
  place_centred(origin.x + cell.x - button.x, origin.y, cell.y, button.y);
  std::string button_label(caption(recently_copied_flag));
  button_label += "###copy";
  push_font(FontRole::caption);
  ImGui::BeginDisabled(!value.has_value());
  // A disabled button takes no focus: the toolkit would pass it on to the next one.
  if (nodes.frame.take(AccessibleRequest::Kind::focus, nodes.copy_id) && value) focus_next_item();
  const bool clicked = keyboard_button(button_label.c_str(), button);
  ImGui::EndDisabled();
  ImGui::PopFont();
  // Described after the amount, which comes first in reading order.
  const ImVec2 button_min = ImGui::GetItemRectMin();
  const ImVec2 button_max = ImGui::GetItemRectMax();
  const bool button_focused = AccessibleFrame::item_focused();
  const bool pressed = nodes.frame.take(AccessibleRequest::Kind::press, nodes.copy_id) || clicked;
  if (pressed && value) {
    ctx.copy_to_clipboard(clipboard_text(*value));
    last_copy = LastCopy{std::string(code), ctx.now()};
  }

  place_centred(origin.x, origin.y, cell.y, label.y);
  push_font(FontRole::result);
  ImGui::PushStyleColor(ImGuiCol_Text, to_imgui_vec4(result_color));
  // The caret in the amount's colour too: the theme's would be white on the
  // white card in the dark theme.
  ImGui::PushStyleColor(ImGuiCol_InputTextCursor, to_imgui_vec4(result_color));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_TextSelectedBg, amount_selection(result_color, ctx.palette().card_fill));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  ImGui::SetNextItemWidth(label.x);
  // Selectable with the mouse, but not a stop of the Tab walk.
  ImGui::PushItemFlag(ImGuiItemFlags_NoTabStop, true);
  ImGui::InputText("##result", &text, ImGuiInputTextFlags_ReadOnly);
  ImGui::PopItemFlag();
  AccessibleNode& result_node =
      nodes.frame.add_item(nodes.result_id, AccessibleRole::label, nodes.result_name, ctx);
  result_node.text = text;
  result_node.states.read_only = true;
  AccessibleNode& copy_node =
      nodes.frame.add(nodes.copy_id, AccessibleRole::button, nodes.copy_name, button_min, button_max, ctx);
  copy_node.states.focused = button_focused;
  copy_node.states.focusable = true;
  copy_node.states.enabled = value.has_value();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor(4);
  ImGui::PopFont();
}
