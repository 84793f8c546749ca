// The reference the window measurements compare against: a bare GLFW window
// with the program's size and context, painted once with the panel fill and
// then left waiting for events. Whatever the program costs above this is its
// own.

#include <cstdio>

#include <GLFW/glfw3.h>

int main() {
  if (glfwInit() == GLFW_FALSE) {
    std::fprintf(stderr, "Error: the window system could not be initialised\n");
    return 1;
  }
  glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
  glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
  glfwWindowHint(GLFW_SAMPLES, 0);
  glfwWindowHint(GLFW_DEPTH_BITS, 0);
  glfwWindowHint(GLFW_STENCIL_BITS, 0);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  GLFWwindow* window = glfwCreateWindow(620, 360, "bare_window", nullptr, nullptr);
  if (window == nullptr) {
    std::fprintf(stderr, "Error: the window could not be created\n");
    glfwTerminate();
    return 1;
  }
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);

  int width = 0;
  int height = 0;
  glfwGetFramebufferSize(window, &width, &height);
  glViewport(0, 0, width, height);
  glClearColor(245.0f / 255.0f, 246.0f / 255.0f, 250.0f / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glfwSwapBuffers(window);

  while (glfwWindowShouldClose(window) == GLFW_FALSE) glfwWaitEvents();
  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}
