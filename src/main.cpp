// Tessavo: the Bank of Taiwan's spot selling rates of USD, JPY and EUR in NT$,
// with a converter per currency. The entry fixes the window and hands control
// to the shell's event loop until the window closes.

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "app/app_environment.h"
#include "app/rate_board_app.h"
#include "core/ui_texts.h"
#include "shell/error_box.h"
#include "shell/mapped_file.h"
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

std::unique_ptr<FrameApp> create_app() {
  AppEnvironment environment;
  environment.fonts.read_file = map_whole_file;
  environment.fonts.system_fallback = [] { return find_system_font_for_language("zh-tw"); };
  return std::make_unique<RateBoardApp>(std::move(environment));
}

}  // namespace

int main() {
  ignore_broken_pipe();

  const WindowOptions options{
      .app_name = std::string(ui_text::app_name),
      .title = std::string(ui_text::app_name),
      .width_points = 620,
      .height_points = 360,
      .resizable = false,
  };
  if (const auto failure = run_window(options, create_app)) {
    const std::string line = "Error: " + failure->description;
    std::fprintf(stderr, "%s\n", line.c_str());
    show_error_box(line);
    return 1;
  }
  return 0;
}
