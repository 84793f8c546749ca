#include "shell/frame_step.h"

#include <backends/imgui_impl_glfw.h>
#include <cstdint>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "core/frame_context.h"
#include "core/startup_trace.h"
#include "shell/chord_frames.h"
#include "shell/draw_data_hash.h"
#include "shell/font_texture.h"
#include "shell/painter.h"
#include "shell/platform.h"
#include "shell/shell_frame_context.h"

namespace {

void paint(GLFWwindow* window, Painter painter, ImDrawData& draw_data) {
  int framebuffer_width = 0;
  int framebuffer_height = 0;
  glfwGetFramebufferSize(window, &framebuffer_width, &framebuffer_height);
  glViewport(0, 0, framebuffer_width, framebuffer_height);
  // The toolkit's default clear colour, premultiplied; the panel covers it.
  glClearColor(9.0f / 255.0f, 9.0f / 255.0f, 9.0f / 255.0f, 180.0f / 255.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  const bool textures_changed = serve_font_textures(draw_data);
  paint_draw_data(painter, draw_data);
  glfwSwapBuffers(window);
  startup_mark("first_swap");
  if (textures_changed) give_back_free_heap();
}

}  // namespace

float scale_at(float content_scale) {
  if (content_scale <= 0.0f) return 1.0f;
  // Where window coordinates are pixels (X11, Windows) the content scale is
  // all toolkit scaling; where they are points (macOS, Wayland) the
  // framebuffer absorbs it and the toolkit counts in points. Known from the
  // platform, not read from the framebuffer: on Wayland the scale's news
  // comes before the framebuffer has grown, when its density still reads 1.
  const int platform = glfwGetPlatform();
  return platform == GLFW_PLATFORM_WAYLAND || platform == GLFW_PLATFORM_COCOA ? 1.0f : content_scale;
}

void measure_scale(GLFWwindow* window, ShellFrameContext& ctx) {
  float content_x = 1.0f;
  float content_y = 1.0f;
  glfwGetWindowContentScale(window, &content_x, &content_y);
  ctx.set_scale(scale_at(content_x));
}

void run_frame(GLFWwindow* window, Painter painter, FrameApp& app, ShellFrameContext& ctx,
               ShownPicture* shown) {
  ctx.begin_frame();
  measure_scale(window, ctx);

  // Fonts or sizes that changed draw a new picture, which the hash sees.
  app.prepare_frame(ctx);

  begin_painter_frame(painter);
  ImGui_ImplGlfw_NewFrame();
  new_frame_keeping_chords();
  app.update(ctx);
  ImGui::Render();

  // A texture the renderer is still to create or update changes what the
  // picture looks like without changing its draw data, so it always paints.
  ImDrawData& draw_data = *ImGui::GetDrawData();
  bool painted = true;
  if (shown == nullptr) {
    paint(window, painter, draw_data);
  } else {
    const std::uint64_t picture = hash_draw_data(draw_data);
    painted = !shown->shows(picture) || has_texture_updates(draw_data);
    if (painted) paint(window, painter, draw_data);
    shown->remember(picture);
  }
  if (painted && !ctx.first_frame_shown) {
    ctx.first_frame_shown = true;
    app.first_frame_shown();
  }

  if (ctx.clipboard) set_clipboard_text(window, ctx.clipboard->c_str());
}
