#pragma once
// Runs the one native window: GLFW for the window and input, Dear ImGui for
// the interface, OpenGL for painting (OpenGL 3 where the system has it, else
// a legacy context's fixed-function pipeline). The loop is event-driven: it
// sleeps in the window system until input arrives or the application's
// earliest repaint deadline is due, so an untouched window costs no CPU.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/frame_context.h"

struct WindowOptions {
  std::string app_name;  // handed to the window system (WM_CLASS on X11)
  std::string title;     // set explicitly on the window
  int width_points = 0;  // inner size in logical points
  int height_points = 0;
  bool resizable = false;  // when false, the minimum and maximum equal the size
};

struct RunError {
  std::string description;  // the window system's or OpenGL's own words
};

// Called once after the window and its OpenGL context exist, before the first frame.
using AppFactory = std::function<std::unique_ptr<FrameApp>()>;

// Blocks until the window is closed. None on a normal close.
[[nodiscard]] std::optional<RunError> run_window(const WindowOptions& options, const AppFactory& create_app);
