// "重新整理" at the right end of the status line: the one way to fetch the
// sheet again. Its size is measured so the status line can place it flush
// against the row's right edge.

#include "board/refresh_button.h"

#include <imgui.h>

#include "app/rate_board_app.h"
#include "board/accessible_frame.h"
#include "board/board_layout.h"
#include "board/font_roles.h"
#include "core/ui_texts.h"

namespace {

// The text constant is a string literal, so its data ends in a NUL.
const char* caption() { return ui_text::refresh.data(); }

}  // namespace

ImVec2 refresh_button_size() {
  const ImVec2 text = text_size(FontRole::body, caption());
  const ImVec2 padding = ImGui::GetStyle().FramePadding;
  return ImVec2(text.x + 2.0f * padding.x, text.y + 2.0f * padding.y);
}

void show_refresh_button(RateBoardApp& app, FrameContext& ctx) {
  push_font(FontRole::body);
  // Greyed and inert while a fetch runs; start_fetch guards the same case,
  // so a screen reader's press of the disabled button does nothing either.
  ImGui::BeginDisabled(app.loading());
  // A disabled button takes no focus: the toolkit would pass it on to the next one.
  if (app.accessible.take(AccessibleRequest::Kind::focus, accessible_id_refresh) && !app.loading()) {
    focus_next_item();
  }
  const bool clicked = keyboard_button(caption());
  ImGui::EndDisabled();
  ImGui::PopFont();
  AccessibleNode& node = app.accessible.add_item(accessible_id_refresh, AccessibleRole::button,
                                                 std::string(ui_text::refresh), ctx);
  node.states.focusable = true;
  node.states.enabled = !app.loading();
  const bool pressed = app.accessible.take(AccessibleRequest::Kind::press, accessible_id_refresh) || clicked;
  if (pressed) app.start_fetch();
}
