#include "shell/frame_step.h"

#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "core/frame_context.h"
#include "core/startup_trace.h"
#include "shell/clipboard.h"
#include "shell/draw_data_hash.h"
#include "shell/font_texture.h"
#include "shell/heap_trim.h"
#include "shell/shell_frame_context.h"

namespace {

void paint(GLFWwindow* window) {
  int framebuffer_width = 0;
  int framebuffer_height = 0;
  glfwGetFramebufferSize(window, &framebuffer_width, &framebuffer_height);
  glViewport(0, 0, framebuffer_width, framebuffer_height);
  // The toolkit's default clear colour, premultiplied; the panel covers it.
  glClearColor(9.0f / 255.0f, 9.0f / 255.0f, 9.0f / 255.0f, 180.0f / 255.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  const bool textures_changed = serve_font_textures(*ImGui::GetDrawData());
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  glfwSwapBuffers(window);
  startup_mark("first_swap");
  if (textures_changed) give_back_free_heap();
}

}  // namespace

void measure_scale(GLFWwindow* window, ShellFrameContext& ctx) {
  int window_width = 0;
  int window_height = 0;
  int framebuffer_width = 0;
  int framebuffer_height = 0;
  glfwGetWindowSize(window, &window_width, &window_height);
  glfwGetFramebufferSize(window, &framebuffer_width, &framebuffer_height);
  float content_x = 1.0f;
  float content_y = 1.0f;
  glfwGetWindowContentScale(window, &content_x, &content_y);
  const float density = window_width > 0 && framebuffer_width > 0
                            ? static_cast<float>(framebuffer_width) / static_cast<float>(window_width)
                            : 1.0f;
  // Where window coordinates are pixels (X11, Windows) the content scale is
  // all toolkit scaling; where they are points (macOS) the framebuffer
  // density absorbs it and the toolkit counts in points.
  ctx.scale = content_x > 0.0f ? content_x / density : 1.0f;
}

void run_frame(GLFWwindow* window, FrameApp& app, ShellFrameContext& ctx, ShownPicture* shown) {
  ctx.begin_frame();
  measure_scale(window, ctx);

  // Fonts or sizes that changed draw a new picture, which the hash sees.
  app.prepare_frame(ctx);

  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  ImGui::NewFrame();
  app.update(ctx);
  ImGui::Render();

  // A texture the renderer is still to create or update changes what the
  // picture looks like without changing its draw data, so it always paints.
  const ImDrawData& draw_data = *ImGui::GetDrawData();
  const bool same_picture = shown != nullptr && shown->unchanged(hash_draw_data(draw_data));
  if (!same_picture || has_texture_updates(draw_data)) paint(window);

  if (ctx.clipboard) set_clipboard_text(window, ctx.clipboard->c_str());
}
