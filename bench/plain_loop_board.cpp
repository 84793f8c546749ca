// The board as a plain Dear ImGui program would run it: the loop of ImGui's
// example_glfw_opengl3 (poll events, new frame, update, render, swap with
// vsync on), rendering every frame whether anything changed or not. It is the
// peer the shell's event-driven loop is measured against; same window, same
// application object, same fonts, the same frame step as the shell's and the
// same loopback rate source.

#include <memory>
#include <utility>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>

#include "app/app_environment.h"
#include "app/rate_board_app.h"
#include "core/startup_trace.h"
#include "shell/frame_step.h"
#include "shell/platform.h"
#include "shell/shell_frame_context.h"
#include "shell/system_font.h"

#include "peer_window.h"

// Every frame is drawn anyway, so the context's repaint deadlines go unread.
int main() {
  startup_mark("main");
  GLFWwindow* window = open_peer_window("plain_loop_board");
  if (window == nullptr) return 1;

  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  ImGui::StyleColorsDark();
  ImGui_ImplGlfw_InitForOpenGL(window, true);
  ImGui_ImplOpenGL3_Init("#version 130");

  ShellFrameContext ctx;
  {
    AppEnvironment environment;
    environment.fonts.read_file = map_whole_file;
    environment.fonts.system_fallback = [] { return find_system_font_for_language("zh-tw"); };
    RateBoardApp app(std::move(environment));

    while (glfwWindowShouldClose(window) == GLFW_FALSE) {
      glfwPollEvents();
      run_frame(window, app, ctx);
    }
  }

  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}
