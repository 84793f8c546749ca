#include "shell/gui_toolkit.h"

#include <utility>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>

#include "shell/font_texture.h"
#include "shell/glfw_session.h"
#include "shell/native_window.h"

namespace {

// The renderer's objects. Its start also uploads a font texture of its own,
// which the shell replaces (font_texture.h), so it is shown a one-pixel
// stand-in: neither is ImGui's default font built for it nor the
// application's atlas widened to RGBA32 for nothing.
bool create_renderer_objects() {
  ImGuiIO& io = ImGui::GetIO();
  ImFontAtlas* const atlas = io.Fonts;
  ImFontAtlas stand_in;
  unsigned int pixel = 0;
  stand_in.TexPixelsRGBA32 = &pixel;
  stand_in.TexWidth = 1;
  stand_in.TexHeight = 1;
  io.Fonts = &stand_in;
  const bool created = ImGui_ImplOpenGL3_CreateDeviceObjects();
  if (created) ImGui_ImplOpenGL3_DestroyFontsTexture();
  stand_in.TexPixelsRGBA32 = nullptr;  // not the atlas's to free
  io.Fonts = atlas;
  return created;
}

}  // namespace

void FontAtlasDelete::operator()(ImFontAtlas* atlas) const { delete atlas; }

ImGuiToolkit::ImGuiToolkit(GLFWwindow* window, float ui_scale, GlfwSession& glfw, FontAtlasOwner atlas)
    : shared_atlas(std::move(atlas)) {
  IMGUI_CHECKVERSION();
  ImGui::CreateContext(shared_atlas.get());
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
    renderer_started = ImGui_ImplOpenGL3_Init(context_hints().glsl_version) && create_renderer_objects();
  }
}

ImGuiToolkit::~ImGuiToolkit() {
  glfwSetMonitorCallback(nullptr);
  if (renderer_started) release_font_texture();
  if (renderer_initialised) ImGui_ImplOpenGL3_Shutdown();
  if (platform_started) ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
}
