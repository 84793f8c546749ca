// The window's HWND, which MSAA answers WM_GETOBJECT on.

#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include "shell/native_window.h"

void* NativeWindow::platform_handle() const {
  return window != nullptr ? glfwGetWin32Window(window) : nullptr;
}
