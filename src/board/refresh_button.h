#pragma once
// "重新整理": starts a fetch; disabled while one runs.

#include <imgui.h>

class RateBoardApp;
class FrameContext;

// The button's size, measured so the status line can place it flush right.
[[nodiscard]] ImVec2 refresh_button_size();

void show_refresh_button(RateBoardApp& app, FrameContext& ctx);
