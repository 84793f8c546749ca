#include "shell/imgui_toolkit.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>

#include "shell/font_texture.h"
#include "shell/glfw_session.h"
#include "shell/native_window.h"

ImGuiToolkit::ImGuiToolkit(GLFWwindow* window, float ui_scale, GlfwSession& glfw) {
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // nothing is persisted between runs
  io.LogFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  ImGui::GetStyle().ScaleAllSizes(ui_scale);

  // The shell installs its own input callbacks (see input_callbacks.h) and
  // forwards to the back end from there.
  platform_started = ImGui_ImplGlfw_InitForOpenGL(window, /*install_callbacks=*/false);
  glfwSetMonitorCallback(ImGui_ImplGlfw_MonitorCallback);
  // Any description GLFW left so far belongs to something that did not stop
  // the run; do not pin it on the renderer.
  glfw.forget_errors();
  // Creating the renderer's objects now, rather than inside the first frame,
  // keeps that frame's font upload the only one after the application's
  // fonts are built.
  if (platform_started) {
    renderer_initialised = true;
    renderer_started = ImGui_ImplOpenGL3_Init(context_hints().glsl_version) && ImGui_ImplOpenGL3_CreateDeviceObjects();
  }
  // The renderer's own font texture goes: the shell uploads the
  // application's atlas itself (font_texture.h). The CPU copy of the default
  // atlas would only hold memory.
  if (renderer_started) ImGui_ImplOpenGL3_DestroyFontsTexture();
  io.Fonts->ClearTexData();
}

ImGuiToolkit::~ImGuiToolkit() {
  glfwSetMonitorCallback(nullptr);
  if (renderer_started) release_font_texture();
  if (renderer_initialised) ImGui_ImplOpenGL3_Shutdown();
  if (platform_started) ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
}
