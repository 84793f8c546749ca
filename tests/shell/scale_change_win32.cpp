#include <cmath>
#include <windows.h>

#include <GLFW/glfw3.h>

#include "scale_change.h"
#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3native.h>

#include "shell/input_callbacks.h"

namespace {

// The window's frame: how much its outer rectangle exceeds its client area.
SIZE frame_of(HWND hwnd) {
  RECT outer{};
  RECT client{};
  GetWindowRect(hwnd, &outer);
  GetClientRect(hwnd, &client);
  return SIZE{(outer.right - outer.left) - client.right, (outer.bottom - outer.top) - client.bottom};
}

}  // namespace

void announce_scale(GLFWwindow* window, InputState& input, float scale) {
  const HWND hwnd = glfwGetWin32Window(window);
  // The rectangle Windows suggests: the same place, the client area of the
  // points at the new scale, with the frame around it.
  RECT suggested{};
  GetWindowRect(hwnd, &suggested);
  const SIZE frame = frame_of(hwnd);
  suggested.right = suggested.left + std::lround(static_cast<float>(input.width_points) * scale) + frame.cx;
  suggested.bottom = suggested.top + std::lround(static_cast<float>(input.height_points) * scale) + frame.cy;
  const auto dpi = static_cast<WORD>(std::lround(96.0f * scale));
  SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
}

std::optional<SizeLimits> window_size_limits(GLFWwindow* window) {
  const HWND hwnd = glfwGetWin32Window(window);
  MINMAXINFO info{};
  SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  const SIZE frame = frame_of(hwnd);
  return SizeLimits{info.ptMinTrackSize.x - frame.cx, info.ptMinTrackSize.y - frame.cy,
                    info.ptMaxTrackSize.x - frame.cx, info.ptMaxTrackSize.y - frame.cy};
}
