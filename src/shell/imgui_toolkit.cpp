#include "shell/imgui_toolkit.h"

#include <backends/imgui_impl_glfw.h>
#include <vector>

#include <imgui.h>

#include "core/pasted_text.h"
#include "shell/font_texture.h"
#include "shell/glfw_session.h"
#include "shell/native_window.h"

namespace {

// The painters to try on the window's context, best first. A context made
// for OpenGL 3 that keeps the fixed-function pipeline can still take the
// OpenGL 2 painter when the shader one cannot be set up (a driver whose
// shading language is older than its OpenGL); a legacy context takes only
// that one.
std::vector<Painter> painters_for(const NativeWindow& window) {
  if (window.context() == ContextKind::legacy) return {Painter::opengl2};
  if (window.has_fixed_function()) return {Painter::opengl3, Painter::opengl2};
  return {Painter::opengl3};
}

}  // namespace

ImGuiToolkit::ImGuiToolkit(const NativeWindow& window, GlfwSession& glfw) {
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // nothing is persisted between runs
  io.LogFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;

  // The back end chains to the shell's own callbacks, installed before it
  // (input_callbacks.h), and feeds ImGui's input queue, which keeps every
  // key edge and character in order across frames.
  platform_started = ImGui_ImplGlfw_InitForOpenGL(window.get(), /*install_callbacks=*/true);
  // Any description GLFW left so far belongs to something that did not stop
  // the run (an OpenGL 3 context refused before the legacy one was made); do
  // not pin it on the renderer.
  glfw.forget_errors();
  if (!platform_started) return;
  ImGuiPlatformIO& platform_io = ImGui::GetPlatformIO();
  read_clipboard = platform_io.Platform_GetClipboardTextFn;
  platform_io.Platform_ClipboardUserData = this;
  platform_io.Platform_GetClipboardTextFn = &ImGuiToolkit::read_pasted;
  // Either painter creates, updates and deletes the font textures as the
  // atlas asks (ImGuiBackendFlags_RendererHasTextures), but for those the
  // shell serves itself (shell/font_texture.h).
  const char* glsl_version = context_hints(window.context()).glsl_version;
  for (const Painter painter : painters_for(window)) {
    if (auto refused = start_painter(painter, glsl_version)) {
      why_not = std::move(*refused);
      continue;
    }
    chosen = painter;
    painter_started = true;
    // The fonts are added on the first frame, after this. The fixed-function
    // painter keeps the atlas's four-byte pixels, which its back end serves.
    if (painter == Painter::opengl3) choose_font_texture_format();
    return;
  }
}

const char* ImGuiToolkit::read_pasted(ImGuiContext* context) {
  auto& toolkit = *static_cast<ImGuiToolkit*>(ImGui::GetPlatformIO().Platform_ClipboardUserData);
  const char* text = toolkit.read_clipboard != nullptr ? toolkit.read_clipboard(context) : nullptr;
  if (text == nullptr) return nullptr;
  toolkit.pasted = single_line_paste(text);
  return toolkit.pasted.c_str();
}

ImGuiToolkit::~ImGuiToolkit() {
  if (painter_started) stop_painter(chosen);
  if (platform_started) ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
}
