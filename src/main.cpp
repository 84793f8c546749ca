// Tessavo: the Bank of Taiwan's spot selling rates of USD, JPY and EUR in NT$,
// with a converter per currency. The entry fixes the window and hands control
// to the shell's event loop until the window closes.

#include <csignal>
#include <memory>
#include <string>
#include <utility>

#include "app/app_environment.h"
#include "app/font_preparation.h"
#include "app/rate_board_app.h"
#include "core/startup_trace.h"
#include "core/ui_texts.h"
#include "feed/sheet_request.h"
#include "shell/fatal_error.h"
#include "shell/mapped_file.h"
#include "shell/running_mark.h"
#include "shell/system_font.h"
#include "shell/window.h"

namespace {

void ignore_broken_pipe() {
#ifdef SIGPIPE
  // A write on a closed connection then fails as an error value instead of
  // ending the process.
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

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
  // Then at once, so that the font search overlaps the window system's start.
  auto font_search = std::make_unique<FontPreparation>(program_font_search());
  ignore_broken_pipe();

  const auto create_app = [&]() -> std::unique_ptr<FrameApp> {
    AppEnvironment environment;
    environment.fonts = program_font_search();
    environment.font_search_started = std::move(font_search);
    return std::make_unique<RateBoardApp>(std::move(environment));
  };

  const WindowOptions options{
      .app_name = std::string(ui_text::app_name),
      .title = std::string(ui_text::app_name),
      .width_points = 620,
      .height_points = 360,
      .resizable = false,
  };
  if (const auto failure = run_window(options, create_app)) {
    report_fatal_error("Error: " + failure->description);
    return 1;
  }
  return 0;
}
