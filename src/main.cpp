// Tessavo: the Bank of Taiwan's spot selling rates of USD, JPY and EUR in NT$,
// with a converter per currency. The entry opens the window, makes the
// application object and runs its frames until the window closes, as Dear
// ImGui's examples do. What must wait for what on the way (the font search
// for the window, the HTTP library for the first frame on screen) is the
// window's steps (shell/window.h) and the board's (app/rate_board_app.h).

#include <string>
#include <utility>

#include "app/app_environment.h"
#include "app/rate_board_app.h"
#include "core/startup_trace.h"
#include "core/ui_texts.h"
#include "shell/platform.h"
#include "shell/system_font.h"
#include "shell/window.h"

namespace {

// The program's fonts: the fixed paths, mapped rather than read, and the
// desktop's own choice for Traditional Chinese when none of them serves.
AppEnvironment program_environment() {
  AppEnvironment environment;
  environment.fonts.read_file = map_whole_file;
  environment.fonts.system_fallback = [] { return find_system_font_for_language("zh-tw"); };
  return environment;
}

// The board's fixed window. The font search overlaps the renderer's start;
// begun earlier, it slowed the window system's start by more than it took.
WindowOptions board_window(AppEnvironment& environment) {
  return {
      .app_name = std::string(ui_text::app_name),
      .app_id = "tessavo",
      .title = std::string(ui_text::app_name),
      .width_points = 620,
      .height_points = 360,
      .resizable = false,
      .window_created = [&environment] { environment.start_font_search(); },
  };
}

}  // namespace

int main() {
  startup_mark("main");
  const RunningMark running;
  AppEnvironment environment = program_environment();
  Window window(board_window(environment));
  if (const auto& failure = window.failure()) {
    report_fatal_error("Error: " + failure->description);
    return 1;
  }
  environment.fetch.outcome_ready = window.waker();
  RateBoardApp app(std::move(environment));  // goes before the window it draws in
  while (window.wait_for_frame()) window.run_frame(app);
  return 0;
}
