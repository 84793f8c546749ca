// Tessavo: the Bank of Taiwan's spot selling rates of USD, JPY and EUR in NT$,
// with a converter per currency. The entry opens the window, makes the
// application object and runs its frames until the window closes.

#include <memory>
#include <string>
#include <utility>

#include "app/app_environment.h"
#include "app/font_preparation.h"
#include "app/rate_board_app.h"
#include "core/startup_trace.h"
#include "core/ui_texts.h"
#include "feed/sheet_request.h"
#include "shell/platform.h"
#include "shell/system_font.h"
#include "shell/window.h"

namespace {

FontSearch program_font_search() {
  FontSearch search = default_font_search();
  search.read_file = map_whole_file;
  search.system_fallback = [] { return find_system_font_for_language("zh-tw"); };
  return search;
}

}  // namespace

int main() {
  startup_mark("main");
  const RunningMark running;
  // Before any thread exists: it changes the process's environment,
  // which is only safe while nothing else can read it.
  prepare_http_client();
  // The first fetch starts with the board, but loads the HTTP library only
  // once the first frame is on screen.
  hold_http_library();
  ignore_broken_pipe();

  // The font search overlaps the renderer's start; begun earlier, it slowed
  // the window system's start by more than it took.
  std::unique_ptr<FontPreparation> font_search;
  const WindowOptions options{
      .app_name = std::string(ui_text::app_name),
      .app_id = "tessavo",
      .title = std::string(ui_text::app_name),
      .width_points = 620,
      .height_points = 360,
      .resizable = false,
      .window_created = [&font_search] { font_search = std::make_unique<FontPreparation>(program_font_search()); },
  };
  Window window(options);
  if (const auto& failure = window.failure()) {
    report_fatal_error("Error: " + failure->description);
    return 1;
  }

  AppEnvironment environment;
  environment.fonts = program_font_search();
  environment.font_search_started = std::move(font_search);
  environment.fetch.outcome_ready = window.waker();
  RateBoardApp app(std::move(environment));  // goes before the window it draws in
  bool first_frame = true;
  while (window.wait_for_frame()) {
    window.run_frame(app);
    if (first_frame) release_http_library();
    first_frame = false;
  }
  return 0;
}
