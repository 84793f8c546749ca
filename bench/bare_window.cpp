// The reference the window measurements compare against: a bare GLFW window
// with the program's size and context, painted once with the panel fill and
// then left waiting for events. Whatever the program costs above this is its
// own.

#include <cstdio>

#include <GLFW/glfw3.h>

#include "core/startup_trace.h"
#include "peer_window.h"

int main() {
  startup_mark("main");
  GLFWwindow* window = open_peer_window("bare_window");
  if (window == nullptr) return 1;

  int width = 0;
  int height = 0;
  glfwGetFramebufferSize(window, &width, &height);
  glViewport(0, 0, width, height);
  glClearColor(245.0f / 255.0f, 246.0f / 255.0f, 250.0f / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glfwSwapBuffers(window);
  startup_mark("first_swap");

  while (glfwWindowShouldClose(window) == GLFW_FALSE) glfwWaitEvents();
  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}
