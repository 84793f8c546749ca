#pragma once
// Owns the one GLFW window and its OpenGL context: created with the
// program's hints, titled, fixed in size and made current, destroyed once.

struct GLFWwindow;
struct WindowOptions;

// The OpenGL context the window asks for, and the GLSL version the renderer
// writes its shaders in to match.
struct ContextHints {
  int major = 3;
  int minor = 0;
  bool core_forward_compatible = false;
  const char* glsl_version = "#version 130";
};

[[nodiscard]] ContextHints context_hints();

class NativeWindow {
 public:
  // Needs an initialised GLFW; get() is null when the window system refused.
  explicit NativeWindow(const WindowOptions& options);
  ~NativeWindow();
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;

  [[nodiscard]] GLFWwindow* get() const { return window; }
  // The platform's own handle for the accessibility bridge: the HWND on
  // Windows, null where the bridge needs none (AT-SPI finds the window by
  // the application, not by an X11 or Wayland handle).
  [[nodiscard]] void* platform_handle() const;

 private:
  GLFWwindow* window = nullptr;
};
