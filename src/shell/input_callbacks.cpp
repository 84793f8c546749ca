#include "shell/input_callbacks.h"

#include <vector>

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>

namespace {

InputState& input_of(GLFWwindow* window) {
  return *static_cast<InputState*>(glfwGetWindowUserPointer(window));
}

void note_input(GLFWwindow* window) { input_of(window).frames_owed = frames_after_input; }

}  // namespace

void install_input_callbacks(GLFWwindow* window, InputState& input) {
  glfwSetWindowUserPointer(window, &input);
  glfwSetKeyCallback(window, [](GLFWwindow* w, int key, int scancode, int action, int mods) {
    const KeyAction key_action = action == GLFW_PRESS     ? KeyAction::press
                                 : action == GLFW_RELEASE ? KeyAction::release
                                                          : KeyAction::repeat;
    input_of(w).keyboard.push(KeyboardEvent{false, key, scancode, key_action, mods, 0}, KeyboardQueue::Clock::now());
    note_input(w);
  });
  glfwSetCharCallback(window, [](GLFWwindow* w, unsigned int codepoint) {
    input_of(w).keyboard.push(KeyboardEvent{true, 0, 0, KeyAction::press, 0, codepoint}, KeyboardQueue::Clock::now());
    note_input(w);
  });
  glfwSetMouseButtonCallback(window, [](GLFWwindow* w, int button, int action, int mods) {
    ImGui_ImplGlfw_MouseButtonCallback(w, button, action, mods);
    note_input(w);
  });
  // The 1.86 back end reads the cursor position itself each frame; the
  // callback only has to wake the loop.
  glfwSetCursorPosCallback(window, [](GLFWwindow* w, double, double) { note_input(w); });
  glfwSetScrollCallback(window, [](GLFWwindow* w, double x, double y) {
    ImGui_ImplGlfw_ScrollCallback(w, x, y);
    note_input(w);
  });
  glfwSetWindowFocusCallback(window, [](GLFWwindow* w, int focused) {
    ImGui_ImplGlfw_WindowFocusCallback(w, focused);
    note_input(w);
  });
  glfwSetCursorEnterCallback(window, [](GLFWwindow* w, int entered) {
    ImGui_ImplGlfw_CursorEnterCallback(w, entered);
    note_input(w);
  });
  // What the window showed is gone or no longer fits: paint it anew.
  glfwSetWindowRefreshCallback(window, [](GLFWwindow* w) {
    input_of(w).picture_lost = true;
    note_input(w);
  });
  glfwSetFramebufferSizeCallback(window, [](GLFWwindow* w, int, int) {
    input_of(w).picture_lost = true;
    note_input(w);
  });
}

bool forward_keyboard(GLFWwindow* window, KeyboardQueue& keyboard) {
  const std::vector<KeyboardEvent> batch = keyboard.take_batch();
  for (const KeyboardEvent& event : batch) {
    if (event.is_character) {
      ImGui_ImplGlfw_CharCallback(window, event.codepoint);
    } else {
      const int action = event.action == KeyAction::press     ? GLFW_PRESS
                         : event.action == KeyAction::release ? GLFW_RELEASE
                                                              : GLFW_REPEAT;
      ImGui_ImplGlfw_KeyCallback(window, event.key, event.scancode, action, event.mods);
    }
  }
  return !batch.empty();
}
