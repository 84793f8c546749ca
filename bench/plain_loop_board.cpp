// The board as a plain Dear ImGui program would run it: the loop of ImGui's
// example_glfw_opengl3 (poll events, new frame, update, render, swap with
// vsync on), rendering every frame whether anything changed or not. It is the
// peer the shell's event-driven loop is measured against; same window, same
// application object, same fonts, the same frame step as the shell's and the
// same loopback rate source. Where the OpenGL 3 painter cannot paint it falls
// back to the OpenGL 2 one, as the program does.

#include <backends/imgui_impl_glfw.h>
#include <cstdio>
#include <memory>
#include <utility>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "app/app_environment.h"
#include "app/rate_board_app.h"
#include "core/startup_trace.h"
#include "peer_window.h"
#include "shell/frame_step.h"
#include "shell/painter.h"
#include "shell/platform.h"
#include "shell/shell_frame_context.h"
#include "shell/system_font.h"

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
  // The program's order: the shader painter on an OpenGL 3 context, else
  // the fixed-function one (peer windows always keep that pipeline).
  Painter painter = Painter::opengl3;
  if (glfwGetWindowAttrib(window, GLFW_CONTEXT_VERSION_MAJOR) < 3 || start_painter(painter, "#version 130")) {
    painter = Painter::opengl2;
    if (const auto refused = start_painter(painter, nullptr)) {
      std::fprintf(stderr, "Error: %s\n", refused->c_str());
      return 1;
    }
  }

  ShellFrameContext ctx;
  {
    AppEnvironment environment;
    environment.fonts.read_file = map_whole_file;
    environment.fonts.system_fallback = [] { return find_system_font_for_language("zh-tw"); };
    RateBoardApp app(std::move(environment));

    while (glfwWindowShouldClose(window) == GLFW_FALSE) {
      glfwPollEvents();
      run_frame(window, painter, app, ctx);
    }
  }

  stop_painter(painter);
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}
