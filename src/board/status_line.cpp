// The status text and, flush against the row's right edge, the refresh
// button. Both are centred in a band at least one interactive height tall.
// A text that would reach the button is cut off before it (it is never
// wrapped or shortened).

#include "board/status_line.h"

#include <algorithm>

#include <imgui.h>

#include "app/rate_board_app.h"
#include "board/accessible_frame.h"
#include "board/board_layout.h"
#include "board/draw_units.h"
#include "board/font_roles.h"
#include "board/refresh_button.h"
#include "core/accessible_texts.h"
#include "core/board_texts.h"

void show_status_line(RateBoardApp& app, Rgb error_color, Rgb muted_color, FrameContext& ctx) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float right = content_right_edge();
  const ImVec2 button = refresh_button_size();
  const float band = std::max(ImGui::GetFrameHeight(), button.y);
  const float button_x = std::max(origin.x, right - button.x);

  ImGui::BeginGroup();
  const std::optional<StatusText> status = status_text(app.error, app.loading(), app.snapshot);
  // The status is described even while it says nothing, as an empty label
  // at the row's start, so that the node stays and its change is heard.
  ImVec2 text_min(origin.x, origin.y);
  ImVec2 text_max(origin.x, origin.y + band);
  if (status) {
    push_font(FontRole::caption);
    ImGui::PushStyleColor(ImGuiCol_Text, to_imgui_vec4(status->is_error ? error_color : muted_color));
    place_centred(origin.x, origin.y, band, ImGui::GetFontSize());
    ImGui::PushClipRect(ImVec2(origin.x, origin.y),
                        ImVec2(button_x - ImGui::GetStyle().ItemSpacing.x, origin.y + band), true);
    text_unformatted(status->text);
    ImGui::PopClipRect();
    ImGui::PopStyleColor();
    ImGui::PopFont();
    text_min = ImGui::GetItemRectMin();
    text_max = ImGui::GetItemRectMax();
  }
  AccessibleNode& status_node = app.accessible.add(accessible_id_status, AccessibleRole::status,
                                                   accessible_status_name(status), text_min, text_max, ctx);
  status_node.text = status_node.name;
  status_node.states.invalid = status && status->is_error;
  place_centred(button_x, origin.y, band, button.y);
  show_refresh_button(app, ctx);
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy(ImVec2(std::max(0.0f, right - origin.x), band));
  ImGui::EndGroup();
}
