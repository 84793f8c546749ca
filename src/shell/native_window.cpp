#include "shell/native_window.h"

#include <GLFW/glfw3.h>

#include "shell/window.h"

namespace {

void set_window_hints(const WindowOptions& options, const ContextHints& hints) {
  glfwWindowHint(GLFW_RESIZABLE, options.resizable ? GLFW_TRUE : GLFW_FALSE);
  // Shown once a painter is set up on its context, so that a failure shows
  // only its message, never a window that flashes up and goes.
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
  glfwWindowHintString(GLFW_X11_CLASS_NAME, options.app_name.c_str());
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, options.app_name.c_str());
  glfwWindowHintString(GLFW_WAYLAND_APP_ID, options.app_id.c_str());
  glfwWindowHint(GLFW_SAMPLES, 0);
  glfwWindowHint(GLFW_DEPTH_BITS, 0);
  glfwWindowHint(GLFW_STENCIL_BITS, 0);
  glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_API);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, hints.major);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, hints.minor);
  glfwWindowHint(GLFW_OPENGL_PROFILE,
                 hints.core_forward_compatible ? GLFW_OPENGL_CORE_PROFILE : GLFW_OPENGL_ANY_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, hints.core_forward_compatible ? GLFW_TRUE : GLFW_FALSE);
}

}  // namespace

// macOS offers OpenGL 3 only as a forward-compatible core profile; elsewhere
// a plain 3.0 context is what Mesa's software renderer gives most readily,
// and it is a compatibility context. Version 1.0 is GLFW's way of asking for
// no particular version: the system's legacy context, whatever it offers.
ContextHints context_hints(ContextKind kind) {
  if (kind == ContextKind::legacy) return ContextHints{1, 0, false, nullptr};
#ifdef __APPLE__
  return ContextHints{3, 2, true, "#version 150"};
#else
  return ContextHints{};
#endif
}

NativeWindow::NativeWindow(const WindowOptions& options) {
  for (const ContextKind candidate : {ContextKind::opengl3, ContextKind::legacy}) {
    set_window_hints(options, context_hints(candidate));
    window = glfwCreateWindow(options.width_points, options.height_points, options.title.c_str(), nullptr,
                              nullptr);
    if (window != nullptr) {
      kind = candidate;
      break;
    }
  }
  if (window == nullptr) return;
  glfwSetWindowTitle(window, options.title.c_str());
  if (!options.resizable) {
    // The size is in screen coordinates after any scaling to the monitor.
    int width = 0;
    int height = 0;
    glfwGetWindowSize(window, &width, &height);
    glfwSetWindowSizeLimits(window, width, height, width, height);
  }
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);
}

NativeWindow::~NativeWindow() {
  if (window != nullptr) glfwDestroyWindow(window);
}

void NativeWindow::show() const { glfwShowWindow(window); }

bool NativeWindow::has_fixed_function() const {
  return glfwGetWindowAttrib(window, GLFW_OPENGL_FORWARD_COMPAT) == GLFW_FALSE &&
         glfwGetWindowAttrib(window, GLFW_OPENGL_PROFILE) != GLFW_OPENGL_CORE_PROFILE;
}
