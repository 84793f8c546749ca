#include "shell/painter.h"

#include <backends/imgui_impl_opengl2.h>
#include <backends/imgui_impl_opengl3.h>
#include <cstdio>

#include <GLFW/glfw3.h>
#include <imgui.h>

namespace {

// OpenGL 2.0's name for the shading language version, which OpenGL 1.1
// headers (MinGW's) do not define.
constexpr GLenum shading_language_version = 0x8B8C;

// "M.m..." as M * 100 + m * 10 (or + mm for a two-digit minor, as GLSL's
// "1.30" is written): the numbering of "#version" lines. 0 when unreadable.
int version_number(const char* text) {
  int major = 0;
  int minor = 0;
  if (text == nullptr || std::sscanf(text, "%d.%d", &major, &minor) != 2) return 0;
  return major * 100 + (minor < 10 ? minor * 10 : minor);
}

std::string gl_string(GLenum name) {
  const auto* text = reinterpret_cast<const char*>(glGetString(name));
  return text != nullptr ? text : "";
}

// The back end prints the compiler's log to standard error when a shader
// fails to build, and then paints nothing; a context whose shading language
// is older than the shaders' is therefore refused before they are tried.
std::optional<std::string> start_opengl3(const char* glsl_version) {
  const std::string offered = gl_string(shading_language_version);
  int wanted = 0;
  if (glsl_version == nullptr || std::sscanf(glsl_version, "#version %d", &wanted) != 1) wanted = 130;
  if (version_number(offered.c_str()) < wanted) {
    return "The OpenGL 3 renderer needs GLSL " + std::to_string(wanted / 100) + "." +
           std::to_string(wanted % 100) + "; the context offers '" + offered + "'";
  }
  if (!ImGui_ImplOpenGL3_Init(glsl_version)) return std::string("The OpenGL 3 renderer could not be set up");
  // Made now rather than on the first frame, so that a failure here still
  // leaves the other painter to try.
  if (!ImGui_ImplOpenGL3_CreateDeviceObjects()) {
    ImGui_ImplOpenGL3_Shutdown();
    return std::string("The OpenGL 3 renderer's shaders could not be built");
  }
  return std::nullopt;
}

// Texture objects (glGenTextures, glBindTexture, glTexSubImage2D) came with
// OpenGL 1.1; that is all the fixed-function painter needs beyond 1.0.
std::optional<std::string> start_opengl2() {
  const std::string offered = gl_string(GL_VERSION);
  if (version_number(offered.c_str()) < 110) {
    return "Painting needs OpenGL 1.1 or later; the context offers '" + offered + "'";
  }
  if (!ImGui_ImplOpenGL2_Init()) return std::string("The OpenGL 2 renderer could not be set up");
  return std::nullopt;
}

}  // namespace

std::optional<std::string> start_painter(Painter painter, const char* glsl_version) {
  return painter == Painter::opengl3 ? start_opengl3(glsl_version) : start_opengl2();
}

void stop_painter(Painter painter) {
  if (painter == Painter::opengl3) {
    ImGui_ImplOpenGL3_Shutdown();
  } else {
    ImGui_ImplOpenGL2_Shutdown();
  }
}

void begin_painter_frame(Painter painter) {
  if (painter == Painter::opengl3) {
    ImGui_ImplOpenGL3_NewFrame();
  } else {
    ImGui_ImplOpenGL2_NewFrame();
  }
}

void paint_draw_data(Painter painter, ImDrawData& draw_data) {
  if (painter == Painter::opengl3) {
    ImGui_ImplOpenGL3_RenderDrawData(&draw_data);
  } else {
    ImGui_ImplOpenGL2_RenderDrawData(&draw_data);
  }
}
