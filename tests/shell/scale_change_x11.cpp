/*
 * Changes the scale by calling the shell's own fitting function and reads the size limits back
 * from the window's X11 hints.
 */
#include <GLFW/glfw3.h>

#include "scale_change.h"
#define GLFW_EXPOSE_NATIVE_X11
#include <X11/Xutil.h>

#include <GLFW/glfw3native.h>

#include "shell/input_callbacks.h"

void announce_scale(GLFWwindow* window, InputState& input, float scale) {
  fit_window_to_scale(window, input, scale);
}

std::optional<SizeLimits> window_size_limits(GLFWwindow* window) {
  XSizeHints hints{};
  long supplied = 0;
  if (XGetWMNormalHints(glfwGetX11Display(), glfwGetX11Window(window), &hints, &supplied) == 0)
    return std::nullopt;
  // Without its flag a limit's fields carry no meaning, so both must be set.
  if ((hints.flags & PMinSize) == 0 || (hints.flags & PMaxSize) == 0) return std::nullopt;
  return SizeLimits{hints.min_width, hints.min_height, hints.max_width, hints.max_height};
}
