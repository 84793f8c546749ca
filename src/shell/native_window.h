#pragma once
// Owns the one GLFW window and its OpenGL context: created hidden with the
// program's hints, titled, fixed in size and made current, shown when asked,
// destroyed once.

struct GLFWwindow;
struct WindowOptions;

// The kinds of OpenGL context the window asks for, in this order: OpenGL 3
// for the shader painter, else whatever legacy context the system has (the
// OpenGL 1.1 of Windows without a graphics driver, Mesa's 2.1, macOS's 2.1).
enum class ContextKind { opengl3, legacy };

// The OpenGL context the window asks for, and for OpenGL 3 the GLSL version
// the renderer writes its shaders in to match.
struct ContextHints {
  int major = 3;
  int minor = 0;
  bool core_forward_compatible = false;
  const char* glsl_version = "#version 130";
};

[[nodiscard]] ContextHints context_hints(ContextKind kind);

class NativeWindow {
 public:
  // Needs an initialised GLFW. Asks for each kind of context in turn;
  // get() is null when the window system refused them all, and GLFW's last
  // error then tells why the last one was refused.
  explicit NativeWindow(const WindowOptions& options);
  ~NativeWindow();
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;

  [[nodiscard]] GLFWwindow* get() const { return window; }
  // The platform's own handle for the accessibility bridge: the HWND on
  // Windows, null where the bridge needs none (AT-SPI finds the window by
  // the application, not by an X11 or Wayland handle).
  [[nodiscard]] void* platform_handle() const;
  void show() const;
  [[nodiscard]] ContextKind context() const { return kind; }
  // Whether the context keeps OpenGL's fixed-function pipeline (any but a
  // forward-compatible core profile), which the OpenGL 2 painter draws with.
  [[nodiscard]] bool has_fixed_function() const;

 private:
  GLFWwindow* window = nullptr;
  ContextKind kind = ContextKind::opengl3;
};
