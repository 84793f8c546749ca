#include "shell/glfw_session.h"

#include <utility>

#include <GLFW/glfw3.h>

#include "shell/platform.h"
#include "shell/window_system.h"

namespace {

// GLFW reports errors through a plain C callback without a user pointer, so
// the last description has to live where that callback can reach it.
std::string glfw_last_error;

void keep_glfw_error(int /*code*/, const char* description) {
  glfw_last_error = description != nullptr ? description : "";
}

}  // namespace

GlfwSession::GlfwSession() {
  glfw_last_error.clear();
  glfwSetErrorCallback(keep_glfw_error);
  if (auto unusable = choose_window_system()) {
    glfw_last_error = std::move(*unusable);
    return;
  }
  initialised = glfwInit() == GLFW_TRUE;
  if (initialised) {
    keep_controller_library();
    keep_every_key_press();
  }
}

GlfwSession::~GlfwSession() {
  if (initialised) glfwTerminate();
}

std::string GlfwSession::failure(const char* fallback) const {
  return glfw_last_error.empty() ? std::string(fallback) : glfw_last_error;
}

void GlfwSession::forget_errors() { glfw_last_error.clear(); }
