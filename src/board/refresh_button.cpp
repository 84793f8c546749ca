// "重新整理" at the right end of the status line: the one way to fetch the
// sheet again. Its size is measured so the status line can place it flush
// against the row's right edge.

#include "board/refresh_button.h"

#include <imgui.h>

#include "board/font_roles.h"
#include "app/rate_board_app.h"
#include "board/board_layout.h"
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

void show_refresh_button(RateBoardApp& app, FrameContext& /*ctx*/) {
  push_font(FontRole::body);
  // Greyed and inert while a fetch runs; start_fetch guards the same case.
  ImGui::BeginDisabled(app.loading);
  const bool pressed = keyboard_button(caption());
  ImGui::EndDisabled();
  ImGui::PopFont();
  if (pressed) app.start_fetch();
}
