#pragma once
// The decisions of the shell's event-driven loop, kept free of GLFW and ImGui
// so that they can be checked without a window: when to sleep and for how
// long, when a frame is due, which held-back keyboard events the next frame
// may see, and when a blinking caret next changes.

#include <array>
#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/frame_context.h"

using PacingClock = std::chrono::steady_clock;

// ImGui needs a few frames after an input event for presses, releases and
// newly measured items to settle.
inline constexpr int frames_after_input = 3;

// What the loop knows when it is about to wait for the window system.
struct LoopState {
  int frames_owed = 0;             // frames still to run after the last input
  bool keyboard_pending = false;   // keyboard events not yet shown to ImGui
  bool input_held = false;         // a mouse button or key is down
  std::optional<PacingClock::time_point> deadline;  // earliest repaint asked for
  std::chrono::nanoseconds refresh_period{16'666'667};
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
// ImGui 1.86 shows the caret while the value is <= 0 or its remainder modulo
// 1.2 s is <= 0.8 s; the value grows by each frame's delta time.
[[nodiscard]] std::chrono::nanoseconds caret_blink_delay(float cursor_anim);

enum class KeyAction { press, release, repeat };

struct KeyboardEvent {
  bool is_character = false;
  int key = 0;
  int scancode = 0;
  KeyAction action = KeyAction::press;
  int mods = 0;
  unsigned int codepoint = 0;
};

// Keyboard events held back until ImGui can see them. ImGui 1.86 reads key
// state once per frame, so a press and a release of one key inside one poll
// would cancel out and the key would be lost; the queue spreads such events
// over successive frames, in their order.
//
// GLFW on X11 also folds a release followed at once by a press of the same
// key into a repeat, since that is how the server's auto-repeat looks. A
// repeat this soon after the key went down is a second keystroke, so the
// queue turns it back into a release and a press. A real auto-repeat starts
// only after the server's repeat delay and stays a repeat, which ImGui
// ignores in favour of its own.
class KeyboardQueue {
 public:
  // The longest gap between a press and a repeat that still counts as a
  // second keystroke; auto-repeat delays are longer.
  static constexpr std::chrono::milliseconds merged_keystroke_window{150};

  void push(const KeyboardEvent& event, PacingClock::time_point at);
  [[nodiscard]] bool empty() const { return events.empty(); }

  // Removes and returns the events the next frame can take without losing
  // an edge: a key ends the batch when it already changed in it, and a
  // character ends it after a key press, since a text field handles a
  // frame's characters before its keys.
  [[nodiscard]] std::vector<KeyboardEvent> take_batch();

 private:
  std::deque<KeyboardEvent> events;
  // GLFW key codes stay below 512, the size of ImGui 1.86's key array.
  static constexpr std::size_t key_count = 512;
  std::array<std::optional<PacingClock::time_point>, key_count> pressed_at{};
};

// The FrameContext the shell hands the application each frame.
class ShellFrameContext final : public FrameContext {
 public:
  void request_repaint_after(std::chrono::nanoseconds delay) override;
  void copy_to_clipboard(std::string text) override { clipboard = std::move(text); }
  [[nodiscard]] PacingClock::time_point now() const override { return PacingClock::now(); }
  [[nodiscard]] float ui_scale() const override { return scale; }
  [[nodiscard]] float pixels_per_unit() const override { return density; }

  // A new frame satisfies every earlier request; the application asks again
  // for what it still needs.
  void begin_frame() {
    deadline.reset();
    clipboard.reset();
  }

  std::optional<PacingClock::time_point> deadline;  // the earliest requested
  std::optional<std::string> clipboard;             // the frame's last request
  float scale = 1.0f;
  float density = 1.0f;
};
