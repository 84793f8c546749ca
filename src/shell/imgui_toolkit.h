#pragma once
// Owns the Dear ImGui context with its GLFW platform and OpenGL 3 renderer
// back ends, set up in that order and shut down once, in reverse.

struct GLFWwindow;
class GlfwSession;

class ImGuiToolkit {
 public:
  // Needs the window's context current and the shell's input callbacks
  // installed. ok() is false when the back ends could not be set up; the
  // session's failure() then says why.
  ImGuiToolkit(GLFWwindow* window, GlfwSession& glfw);
  ~ImGuiToolkit();
  ImGuiToolkit(const ImGuiToolkit&) = delete;
  ImGuiToolkit& operator=(const ImGuiToolkit&) = delete;

  [[nodiscard]] bool ok() const { return renderer_started; }

 private:
  bool platform_started = false;
  bool renderer_initialised = false;  // its Init ran, so its Shutdown must
  bool renderer_started = false;
};
