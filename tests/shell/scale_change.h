#pragma once
// What a test needs of the window system to change a window's display scale
// and read back its size limits: one file per platform (scale_change_*.cpp).

#include <optional>

struct GLFWwindow;
struct InputState;

// Tells `window` its display scale is now `scale` the way the window system
// would: on Windows with WM_DPICHANGED and its suggested rectangle; on X11,
// where GLFW 3.3 reports no change of scale after start, by calling what the
// scale callback calls.
void announce_scale(GLFWwindow* window, InputState& input, float scale);

struct SizeLimits {
  int min_width = 0;
  int min_height = 0;
  int max_width = 0;
  int max_height = 0;
  friend bool operator==(const SizeLimits&, const SizeLimits&) = default;
};

// The client-area size limits the window system holds for `window`.
[[nodiscard]] std::optional<SizeLimits> window_size_limits(GLFWwindow* window);
