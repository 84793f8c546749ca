// The smallest Dear ImGui program in ImGui's usual loop: the peers' window,
// the GLFW and OpenGL 3 back ends (OpenGL 2 where the context is older, as
// the program falls back to), one font file and one window with a line
// of text, rendered every frame. Between the bare window and the board, it
// shows what the toolkit's own start and first draw cost on this display,
// which every ImGui program pays. Pixel (3, 3) shows the panel fill, as in
// the other peers.

#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl2.h>
#include <backends/imgui_impl_opengl3.h>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "core/startup_trace.h"
#include "peer_window.h"

int main() {
  startup_mark("main");
  GLFWwindow* window = open_peer_window("minimal_imgui");
  if (window == nullptr) return 1;

  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  ImGui::StyleColorsLight();
  // The build leaves ImGui's own font out; the font of the program's Latin
  // text stands in for it.
  io.Fonts->AddFontFromFileTTF(TESSAVO_PEER_FONT, 16.0f);
  ImGui_ImplGlfw_InitForOpenGL(window, true);
  const bool legacy = glfwGetWindowAttrib(window, GLFW_CONTEXT_VERSION_MAJOR) < 3;
  if (legacy) {
    ImGui_ImplOpenGL2_Init();
  } else {
    ImGui_ImplOpenGL3_Init("#version 130");
  }

  bool first = true;
  while (glfwWindowShouldClose(window) == GLFW_FALSE) {
    glfwPollEvents();
    if (legacy) {
      ImGui_ImplOpenGL2_NewFrame();
    } else {
      ImGui_ImplOpenGL3_NewFrame();
    }
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    // A window of a set size: one that fits itself to its content stays
    // hidden in its first frame, which would then only clear.
    ImGui::SetNextWindowPos(ImVec2(40, 40));
    ImGui::SetNextWindowSize(ImVec2(300, 120));
    ImGui::Begin("minimal_imgui");
    ImGui::TextUnformatted("Hello, world");
    ImGui::End();
    ImGui::Render();
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    glViewport(0, 0, width, height);
    glClearColor(245.0f / 255.0f, 246.0f / 255.0f, 250.0f / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (legacy) {
      ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
    } else {
      ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    }
    glfwSwapBuffers(window);
    if (first) startup_mark("first_swap");
    first = false;
  }

  if (legacy) {
    ImGui_ImplOpenGL2_Shutdown();
  } else {
    ImGui_ImplOpenGL3_Shutdown();
  }
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}
