#include "shell/gui_toolkit.h"

#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "shell/font_texture.h"
#include "shell/glfw_session.h"
#include "shell/native_window.h"

ImGuiToolkit::ImGuiToolkit(GLFWwindow* window, GlfwSession& glfw) {
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // nothing is persisted between runs
  io.LogFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;

  // The back end chains to the shell's own callbacks, installed before it
  // (input_callbacks.h), and feeds ImGui's input queue, which keeps every
  // key edge and character in order across frames.
  platform_started = ImGui_ImplGlfw_InitForOpenGL(window, /*install_callbacks=*/true);
  // Any description GLFW left so far belongs to something that did not stop
  // the run; do not pin it on the renderer.
  glfw.forget_errors();
  if (platform_started) {
    renderer_initialised = true;
    // The renderer creates, updates and deletes the font textures as the
    // atlas asks (ImGuiBackendFlags_RendererHasTextures).
    renderer_started = ImGui_ImplOpenGL3_Init(context_hints().glsl_version);
    // The fonts are added on the first frame, after this.
    if (renderer_started) choose_font_texture_format();
  }
}

ImGuiToolkit::~ImGuiToolkit() {
  if (renderer_initialised) ImGui_ImplOpenGL3_Shutdown();
  if (platform_started) ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
}
