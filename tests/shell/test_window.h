#pragma once
// A real window of the board's size for the shell's window tests, opened as
// the shell opens it: GLFW, the fixed window with the program's options and
// the input callbacks on it, still hidden. Without a window system it opens
// none, and glfw tells the test why so that it can skip.

#include <optional>

#include "shell/glfw_session.h"
#include "shell/input_callbacks.h"
#include "shell/native_window.h"
#include "shell/window.h"

struct TestWindow {
  TestWindow() {
    if (!glfw.ok()) return;
    native.emplace(options);
    if (native->get() == nullptr) return;
    input.width_points = options.width_points;
    input.height_points = options.height_points;
    install_input_callbacks(native->get(), input);
  }

  [[nodiscard]] GLFWwindow* get() const { return native ? native->get() : nullptr; }

  GlfwSession glfw;
  const WindowOptions options{
      .app_name = "Tessavo", .app_id = "tessavo", .title = "Tessavo", .width_points = 620, .height_points = 360};
  InputState input;  // before the window, which calls back into it until it goes
  std::optional<NativeWindow> native;
};
