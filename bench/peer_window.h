#pragma once
// The window every peer program of the measurements opens: the program's
// size and context hints, so that only what runs inside differs.

#include <cstdio>

#include <GLFW/glfw3.h>

#include "core/startup_trace.h"

// Initialises GLFW and opens a 620 x 360 window with a current OpenGL 3.0
// context, or else a legacy one as the program falls back to, and vsync on;
// none (after a line on standard error) on failure.
inline GLFWwindow* open_peer_window(const char* title) {
  if (glfwInit() == GLFW_FALSE) {
    std::fprintf(stderr, "Error: the window system could not be initialised\n");
    return nullptr;
  }
  glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
  glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
  glfwWindowHint(GLFW_SAMPLES, 0);
  glfwWindowHint(GLFW_DEPTH_BITS, 0);
  glfwWindowHint(GLFW_STENCIL_BITS, 0);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  GLFWwindow* window = glfwCreateWindow(620, 360, title, nullptr, nullptr);
  if (window == nullptr) {
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 1);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    window = glfwCreateWindow(620, 360, title, nullptr, nullptr);
  }
  if (window == nullptr) {
    std::fprintf(stderr, "Error: the window could not be created\n");
    glfwTerminate();
    return nullptr;
  }
  startup_mark("window");
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);
  return window;
}
