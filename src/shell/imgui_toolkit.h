#pragma once
// Owns the Dear ImGui context with its GLFW platform back end and the
// renderer back end that paints on the window's context, set up in that
// order and shut down once, in reverse. This is where the painter is chosen:
// OpenGL 3's on an OpenGL 3 context, else (or when that one cannot be set
// up there) the fixed-function OpenGL 2 painter. The toolkit reads the
// clipboard only to paste into a field; it gets the text as the field keeps
// it (core/pasted_text.h), the filter a screen reader's edit goes through.

#include <string>

struct ImGuiContext;

#include "shell/painter.h"

class GlfwSession;
class NativeWindow;

class ImGuiToolkit {
 public:
  // Needs the window's context current and the shell's input callbacks
  // installed. ok() is false when no painter could be set up; failure()
  // then says why, unless the session's own description says more.
  ImGuiToolkit(const NativeWindow& window, GlfwSession& glfw);
  ~ImGuiToolkit();
  ImGuiToolkit(const ImGuiToolkit&) = delete;
  ImGuiToolkit& operator=(const ImGuiToolkit&) = delete;

  [[nodiscard]] bool ok() const { return painter_started; }
  [[nodiscard]] Painter painter() const { return chosen; }
  [[nodiscard]] const std::string& failure() const { return why_not; }

 private:
  bool platform_started = false;
  bool painter_started = false;
  Painter chosen = Painter::opengl3;
  std::string why_not = "The OpenGL renderer could not be set up";
  // The back end's clipboard reader, and the last text read, filtered.
  const char* (*read_clipboard)(ImGuiContext*) = nullptr;
  std::string pasted;
  static const char* read_pasted(ImGuiContext* context);
};
