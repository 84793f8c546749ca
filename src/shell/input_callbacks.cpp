#include "shell/input_callbacks.h"

#include <cmath>

#include <GLFW/glfw3.h>

#include "shell/frame_step.h"

namespace {

InputState& input_of(GLFWwindow* window) {
  return *static_cast<InputState*>(glfwGetWindowUserPointer(window));
}

void note_input(GLFWwindow* window) { input_of(window).frames_owed = frames_after_input; }

}  // namespace

void fit_window_to_scale(GLFWwindow* window, const InputState& input, float content_scale) {
  if (input.width_points <= 0 || input.height_points <= 0 || content_scale <= 0.0f) return;
  // Where the window system counts in points (macOS, Wayland) the
  // framebuffer absorbs the scale and the window keeps its size.
  const float scale = scale_at(content_scale);
  const int width = static_cast<int>(std::lround(static_cast<float>(input.width_points) * scale));
  const int height = static_cast<int>(std::lround(static_cast<float>(input.height_points) * scale));
  // The limits first: the old ones would hold the window at its old size.
  glfwSetWindowSizeLimits(window, GLFW_DONT_CARE, GLFW_DONT_CARE, GLFW_DONT_CARE, GLFW_DONT_CARE);
  glfwSetWindowSize(window, width, height);
  glfwSetWindowSizeLimits(window, width, height, width, height);
}

void install_input_callbacks(GLFWwindow* window, InputState& input) {
  glfwSetWindowUserPointer(window, &input);
  glfwSetKeyCallback(window, [](GLFWwindow* w, int, int, int, int) { note_input(w); });
  glfwSetCharCallback(window, [](GLFWwindow* w, unsigned int) { note_input(w); });
  glfwSetMouseButtonCallback(window, [](GLFWwindow* w, int, int, int) { note_input(w); });
  glfwSetCursorPosCallback(window, [](GLFWwindow* w, double, double) { note_input(w); });
  glfwSetScrollCallback(window, [](GLFWwindow* w, double, double) { note_input(w); });
  glfwSetWindowFocusCallback(window, [](GLFWwindow* w, int) { note_input(w); });
  glfwSetCursorEnterCallback(window, [](GLFWwindow* w, int) { note_input(w); });
  // A frame tells screen readers where the controls now are on the screen.
  glfwSetWindowPosCallback(window, [](GLFWwindow* w, int, int) { note_input(w); });
  // What the window showed is gone or no longer fits: paint it anew.
  glfwSetWindowRefreshCallback(window, [](GLFWwindow* w) {
    input_of(w).picture_lost = true;
    note_input(w);
  });
  glfwSetFramebufferSizeCallback(window, [](GLFWwindow* w, int, int) {
    input_of(w).picture_lost = true;
    note_input(w);
  });
  // The window moved to a display of another scale, or the scale changed
  // (on Windows, WM_DPICHANGED: GLFW has already taken the suggested
  // rectangle, which the old limits may have cut short).
  glfwSetWindowContentScaleCallback(window, [](GLFWwindow* w, float x, float) {
    fit_window_to_scale(w, input_of(w), x);
    input_of(w).picture_lost = true;
    note_input(w);
  });
}
