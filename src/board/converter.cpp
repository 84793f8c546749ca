// The amount field and its arrow. Dear ImGui's text field cannot align its
// text to the right, so the field draws its own frame over the 120 x 28 point
// box and places an unframed text field inside it each frame: its left edge
// where the measured text must start so that the text ends at the box's right
// inner margin. Editing, selection, the caret and the clipboard shortcuts stay
// the toolkit's own. A text wider than the box falls back to the ordinary
// left-aligned, scrolling field over the whole box.

#include "board/converter.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "board/accessible_frame.h"
#include "board/board_layout.h"
#include "board/draw_units.h"
#include "board/font_roles.h"
#include "core/accessible_texts.h"
#include "core/ui_texts.h"

namespace {

constexpr float box_width_points = 120.0f;
constexpr float box_height_points = 28.0f;
constexpr float padding_x_points = 4.0f;
constexpr float padding_y_points = 2.0f;
// The toolkit's focus ring: 2 units thick, its middle 3 + 1 units outside the frame.
constexpr float focus_ring_thickness = 2.0f;
constexpr float focus_ring_distance = 4.0f;

ImU32 transparent() { return IM_COL32(0, 0, 0, 0); }

// The width of `text` in the current font, rounded up as ImGui rounds it,
// when it is at most `limit`; none otherwise. Measuring stops at the limit,
// so a long amount costs no more than one that just fills the box.
std::optional<float> width_within(std::string_view text, float limit) {
  const char* end = text.data() + text.size();
  const char* measured_to = nullptr;
  ImFont* font = ImGui::GetFont();
  const float width =
      font->CalcTextSizeA(ImGui::GetFontSize(), limit + 1.0f, 0.0f, text.data(), end, &measured_to).x;
  const float rounded = std::floor(width + 0.99999f);
  if (measured_to != end || rounded > limit) return std::nullopt;
  return rounded;
}

// The box is framed in the theme's border colour even when the theme draws
// frames without borders: in the light theme the field's fill is as white as
// the card, and only the border shows where the field is.
void draw_box_frame(const ImRect& box, ImGuiID field_id, const FrameContext& ctx) {
  const ImGuiStyle& style = ImGui::GetStyle();
  // Internal: the field's own frame is drawn over by the box, so the box asks
  // for the active item and draws the theme's frame itself (RenderFrame).
  const bool active = ImGui::GetActiveID() == field_id;
  const bool hovered = ImGui::IsMouseHoveringRect(box.Min, box.Max);
  const ImGuiCol fill = active    ? ImGuiCol_FrameBgActive
                        : hovered ? ImGuiCol_FrameBgHovered
                                  : ImGuiCol_FrameBg;
  ImGui::RenderFrame(box.Min, box.Max, ImGui::GetColorU32(fill), true, style.FrameRounding);
  if (style.FrameBorderSize <= 0.0f) {
    ImGui::GetWindowDrawList()->AddRect(box.Min, box.Max, ImGui::GetColorU32(ImGuiCol_Border),
                                        style.FrameRounding, 0, points(ctx, 1.0f));
  }
  // The keyboard focus ring, where and as the toolkit draws it round a frame.
  // Internal: no public call tells which item holds a visible focus ring.
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  if (g.NavId == field_id && g.NavCursorVisible) {
    ImRect ring = box;
    ring.Expand(focus_ring_distance);
    ImGui::GetWindowDrawList()->PushClipRect(ring.Min, ring.Max);
    ImGui::GetWindowDrawList()->AddRect(ring.Min, ring.Max, ImGui::GetColorU32(ImGuiCol_NavCursor),
                                        style.FrameRounding, 0, focus_ring_thickness);
    ImGui::GetWindowDrawList()->PopClipRect();
  }
}

void amount_field(std::string& text, const ImRect& box, const AmountFieldNode& node,
                  const FrameContext& ctx) {
  const char* const label = "##amount";
  const ImGuiID field_id = ImGui::GetID(label);
  // A text from a screen reader replaces the amount. A field being edited
  // keeps its own copy of the text, which would be written back over it (even
  // when the edit is ended, as the toolkit keeps a deactivated field's text
  // for the frame after): it reloads from the amount instead, and the edit
  // goes on with the caret at the end. Internal: the field's edit state.
  if (std::optional<std::string> replaced = node.frame.take_text(node.id)) {
    text = std::move(*replaced);
    ImGuiInputTextState* editing = ImGui::GetInputTextState(field_id);
    if (editing != nullptr && ImGui::GetActiveID() == field_id) editing->ReloadUserBufAndMoveToEnd();
  }
  const bool focus_asked = node.frame.take(AccessibleRequest::Kind::focus, node.id);
  draw_box_frame(box, field_id, ctx);

  const std::string hint(ui_text::amount_hint);
  const float padding_x = points(ctx, padding_x_points);
  const std::string_view shown = text.empty() ? std::string_view(hint) : std::string_view(text);
  const std::optional<float> fitting_width = width_within(shown, box.GetWidth() - 2.0f * padding_x);
  const bool fits = fitting_width.has_value();
  const float text_width = fitting_width.value_or(0.0f);
  // Vertically the text sits in the middle of the box; 2 points is the least.
  const float padding_y =
      std::max(points(ctx, padding_y_points), (box.GetHeight() - ImGui::GetFontSize()) * 0.5f);

  // Where the text field starts; a short text leaves room beside it.
  const float field_x = fits ? box.Max.x - padding_x - text_width : box.Min.x;
  const bool clicked_beside_field = field_x > box.Min.x && ImGui::IsWindowHovered() &&
                                    ImGui::IsMouseClicked(0) &&
                                    ImGui::IsMouseHoveringRect(box.Min, ImVec2(field_x, box.Max.y));

  ImGui::PushStyleColor(ImGuiCol_FrameBg, transparent());
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, transparent());
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, transparent());
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  // The field may reach past the box (see below); hovering and drawing stop at it.
  ImGui::PushClipRect(box.Min, box.Max, true);
  if (fits) {
    // No padding of its own: the text starts at the field's left edge. The
    // field is as wide as the box so that a character typed in this frame
    // still fits without scrolling; the next frame moves it left again.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0.0f, padding_y));
    // Internal: no public call sets a text field's scroll.
    if (ImGuiInputTextState* state = ImGui::GetInputTextState(field_id)) state->Scroll.x = 0.0f;
  } else {
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(padding_x, padding_y));
  }
  ImGui::SetCursorScreenPos(ImVec2(field_x, box.Min.y));
  ImGui::SetNextItemWidth(box.GetWidth());
  if (focus_asked) focus_next_item();
  // Up and Down belong to the field, as the other caret keys do, so that
  // they never move the focus out of it while typing (a history callback
  // claims them; it changes nothing). The toolkit's focus ring would frame
  // the shifted inner field; the box's own ring is drawn instead (internal:
  // no public flag hides the ring of one item).
  ImGui::GetCurrentWindow()->DC.NavHideHighlightOneFrame = true;
  ImGui::InputTextWithHint(label, hint.c_str(), &text, ImGuiInputTextFlags_CallbackHistory);
  ImGui::GetCurrentWindow()->DC.NavHideHighlightOneFrame = false;
  AccessibleNode& described =
      node.frame.add(node.id, AccessibleRole::text_field, node.name, box.Min, box.Max, ctx);
  described.text = text;
  described.states.focused = AccessibleFrame::item_focused();
  described.states.focusable = true;
  described.states.editable = true;
  described.states.invalid = amount_text_invalid(text);
  // A click on the box beside the field focuses the field too (from the next frame).
  if (clicked_beside_field) ImGui::SetKeyboardFocusHere(-1);
  ImGui::PopStyleVar();
  ImGui::PopClipRect();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor(3);

  // The box beside the field is one item with it: it takes the mouse there
  // instead of the window behind. Submitted after the field, so the field
  // keeps the mouse wherever it lies; kept out of keyboard navigation.
  ImGui::SetCursorScreenPos(box.Min);
  ImGui::PushItemFlag(ImGuiItemFlags_NoNav, true);
  ImGui::InvisibleButton("##amount_box", box.GetSize());
  ImGui::PopItemFlag();
}

}  // namespace

ImVec2 converter_size(const FrameContext& ctx) {
  const ImVec2 arrow = text_size(FontRole::row_label, ui_text::arrow);
  return ImVec2(points(ctx, box_width_points) + ImGui::GetStyle().ItemSpacing.x + arrow.x,
                std::max(points(ctx, box_height_points), arrow.y));
}

Conversion show_converter(std::string_view code, double rate,
                          std::unordered_map<std::string, std::string>& amounts, ImVec2 size, Rgb muted_color,
                          const AmountFieldNode& node, FrameContext& ctx) {
  std::string& text = amounts.try_emplace(std::string(code), "0").first->second;

  // The box is centred against the arrow when the arrow is the taller one.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 origin(at.x, std::floor(at.y + (size.y - points(ctx, box_height_points)) * 0.5f));
  const ImRect box(
      origin, ImVec2(origin.x + points(ctx, box_width_points), origin.y + points(ctx, box_height_points)));
  push_font(FontRole::amount_field);
  amount_field(text, box, node, ctx);
  ImGui::PopFont();

  push_font(FontRole::row_label);
  ImGui::PushStyleColor(ImGuiCol_Text, to_imgui_vec4(muted_color));
  place_centred(box.Max.x + ImGui::GetStyle().ItemSpacing.x, box.Min.y, box.GetHeight(),
                ImGui::GetFontSize());
  text_unformatted(ui_text::arrow);
  ImGui::PopStyleColor();
  ImGui::PopFont();

  return convert_amount(text, rate);
}
