// The board as a plain Dear ImGui program would run it: the loop of ImGui's
// example_glfw_opengl3 (poll events, new frame, update, render, swap with
// vsync on), rendering every frame whether anything changed or not. It is the
// peer the shell's event-driven loop is measured against; same window, same
// application object, same fonts and the same loopback rate source.

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>

#include "app/rate_board_app.h"
#include "shell/system_font.h"

#include "peer_window.h"

namespace {

// Every frame is drawn anyway, so repaint requests need no bookkeeping.
class PlainFrameContext final : public FrameContext {
 public:
  void request_repaint_after(std::chrono::nanoseconds /*delay*/) override {}
  void copy_to_clipboard(std::string text) override { clipboard = std::move(text); }
  [[nodiscard]] std::chrono::steady_clock::time_point now() const override {
    return std::chrono::steady_clock::now();
  }
  [[nodiscard]] float ui_scale() const override { return scale; }
  [[nodiscard]] float pixels_per_unit() const override { return density; }

  std::optional<std::string> clipboard;
  float scale = 1.0f;
  float density = 1.0f;
};

}  // namespace

int main() {
  GLFWwindow* window = open_peer_window("plain_loop_board");
  if (window == nullptr) return 1;

  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  ImGui::StyleColorsDark();
  ImGui_ImplGlfw_InitForOpenGL(window, true);
  ImGui_ImplOpenGL3_Init("#version 130");

  PlainFrameContext ctx;
  {
    AppEnvironment environment;
    environment.fonts.system_fallback = [] { return find_system_font_for_language("zh-tw"); };
    RateBoardApp app(std::move(environment));

    while (glfwWindowShouldClose(window) == GLFW_FALSE) {
      glfwPollEvents();
      ctx.clipboard.reset();
      if (app.prepare_frame(ctx)) {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
      }
      ImGui_ImplOpenGL3_NewFrame();
      ImGui_ImplGlfw_NewFrame();
      ImGui::NewFrame();
      app.update(ctx);
      ImGui::Render();

      int width = 0;
      int height = 0;
      glfwGetFramebufferSize(window, &width, &height);
      glViewport(0, 0, width, height);
      glClearColor(9.0f / 255.0f, 9.0f / 255.0f, 9.0f / 255.0f, 180.0f / 255.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
      glfwSwapBuffers(window);
      if (ctx.clipboard) glfwSetClipboardString(window, ctx.clipboard->c_str());
    }
  }

  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}
