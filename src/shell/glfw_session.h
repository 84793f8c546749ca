#pragma once
// Owns GLFW from glfwInit to glfwTerminate, and keeps GLFW's own description
// of the last thing that failed so that a failed start can be reported in
// the window system's words.

#include <string>

class GlfwSession {
 public:
  GlfwSession();  // initialises GLFW; ok() tells whether it worked
  ~GlfwSession();
  GlfwSession(const GlfwSession&) = delete;
  GlfwSession& operator=(const GlfwSession&) = delete;

  [[nodiscard]] bool ok() const { return initialised; }

  // GLFW's description of the last error since the session began or since
  // forget_errors, else `fallback`.
  [[nodiscard]] std::string failure(const char* fallback) const;

  // Drops what GLFW reported so far: it did not stop the run, so it must not
  // be pinned on whatever fails next.
  void forget_errors();

 private:
  bool initialised = false;
};
