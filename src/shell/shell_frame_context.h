#pragma once
// The FrameContext the shell hands the application each frame: it keeps the
// earliest repaint deadline and the last clipboard text a frame asked for,
// the scale the window measured and the colours the desktop asks for.

#include <chrono>
#include <optional>
#include <string>

#include "core/frame_context.h"

class ShellFrameContext final : public FrameContext {
 public:
  using Clock = std::chrono::steady_clock;

  void request_repaint_after(std::chrono::nanoseconds delay) override;
  void copy_to_clipboard(std::string text) override { clipboard = std::move(text); }
  [[nodiscard]] Clock::time_point now() const override { return Clock::now(); }
  [[nodiscard]] float scale() const override { return measured_scale; }
  void set_scale(float value) { measured_scale = value; }  // measure_scale does
  [[nodiscard]] const Palette& palette() const override { return colors; }

  // A new frame satisfies every earlier request; the application asks again
  // for what it still needs.
  void begin_frame() {
    deadline.reset();
    clipboard.reset();
  }

  std::optional<Clock::time_point> deadline;  // the earliest requested
  std::optional<std::string> clipboard;       // the frame's last request
  Palette colors = board_palette;             // the loop sets it with the theme
  bool first_frame_shown = false;             // run_frame has told the application

 private:
  float measured_scale = 1.0f;
};
