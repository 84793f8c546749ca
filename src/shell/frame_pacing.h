#pragma once
// The decisions of the shell's event-driven loop, kept free of GLFW and ImGui
// so that they can be checked without a window: when to sleep and for how
// long, when a frame is due and when a blinking caret next changes.

#include <chrono>
#include <optional>

using PacingClock = std::chrono::steady_clock;

// ImGui needs a few frames after an input event for presses, releases and
// newly measured items to settle.
inline constexpr int frames_after_input = 3;

// What the loop knows when it is about to wait for the window system.
struct LoopState {
  int frames_owed = 0;                              // frames still to run after the last input
  bool keyboard_pending = false;                    // keyboard events not yet shown to ImGui
  bool input_held = false;                          // a mouse button or key is down
  std::optional<PacingClock::time_point> deadline;  // earliest repaint asked for
  std::chrono::nanoseconds refresh_period{16'666'667};
  bool theme_changed = false;  // the desktop's appearance or contrast is not the one shown
};

struct WaitPlan {
  enum class Kind {
    poll,        // take what is queued and go on at once
    wait_until,  // sleep until input or `timeout` has passed
    wait,        // sleep until input, however long that takes
  };
  Kind kind = Kind::wait;
  std::chrono::nanoseconds timeout{0};
};

// How to wait for the next event. An idle window with no pending request
// waits without a timeout, so it costs no CPU at all.
[[nodiscard]] WaitPlan plan_wait(const LoopState& state, PacingClock::time_point now);

// Whether a frame should run once the wait has returned.
[[nodiscard]] bool frame_due(const LoopState& state, PacingClock::time_point now);

// Time from a text field's caret animation value to its next blink change.
// ImGui shows the caret while the value is <= 0 or its remainder modulo
// 1.2 s is <= 0.8 s; the value grows by each frame's delta time.
[[nodiscard]] std::chrono::nanoseconds caret_blink_delay(float cursor_anim);
