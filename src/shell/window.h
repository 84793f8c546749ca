#pragma once
// The one native window: GLFW for the window and input, Dear ImGui for
// the interface, OpenGL for painting (OpenGL 3 where the system has it, else
// a legacy context's fixed-function pipeline). Its loop is event-driven: it
// sleeps in the window system until input arrives or the application's
// earliest repaint deadline is due, so an untouched window costs no CPU.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/frame_context.h"

struct WindowOptions {
  std::string app_name;  // handed to the window system (WM_CLASS on X11)
  std::string app_id;    // the desktop entry's name, as Wayland's app_id
  std::string title;     // set explicitly on the window
  int width_points = 0;  // inner size in logical points
  int height_points = 0;
  bool resizable = false;  // when false, the minimum and maximum equal the size
  // Called once the native window exists, before the renderer starts on it.
  // Work started here overlaps the renderer's start instead of slowing the
  // window system's, which loads the OpenGL driver under the dynamic
  // loader's lock.
  std::function<void()> window_created = nullptr;
};

struct RunError {
  std::string description;  // the window system's or OpenGL's own words
};

// The one window with the toolkit in it, set up in order on construction and
// torn down in reverse, and the two steps of its loop:
//
//   Window window(options);
//   if (window.failure()) ...;
//   while (window.wait_for_frame()) window.run_frame(app);
//
// Work that must not slow the start waits for one of the window's own
// steps: options.window_created, once the native window exists; the
// application's first_frame_shown, once the first frame is on screen. An
// application object drawn in it must go before it.
class Window {
 public:
  explicit Window(const WindowOptions& options);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Why the window could not be opened; none when it is open.
  [[nodiscard]] const std::optional<RunError>& failure() const { return failed; }

  // Sleeps until a frame is due: input, the application's earliest repaint
  // deadline, the caret's next blink or the desktop's theme changing. False
  // once the window is to close.
  [[nodiscard]] bool wait_for_frame();

  // Runs one frame of `app` (shell/frame_step.h) and notes what the next
  // wait must know.
  void run_frame(FrameApp& app);

  // A call that asks the loop for a frame, from any thread, at any time:
  // it does nothing once the window is gone.
  [[nodiscard]] std::function<void()> waker() const;

 private:
  struct Parts;  // GLFW, the theme watcher, the window, the toolkit, the loop's state
  std::unique_ptr<Parts> parts;
  std::optional<RunError> failed;
};
