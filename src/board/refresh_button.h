#pragma once
// "重新整理": starts a fetch; disabled while one runs.

class RateBoardApp;
class FrameContext;

void show_refresh_button(RateBoardApp& app, FrameContext& ctx);
