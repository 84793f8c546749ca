#pragma once
// The two Dear ImGui renderer back ends the shell paints with. The OpenGL 3
// one draws with shaders and buffer objects; the OpenGL 2 one with the
// fixed-function vertex arrays and texture objects of OpenGL 1.1, which any
// compatibility context offers, down to the software renderer Windows has
// without a graphics driver. Both create, update and delete the font
// textures as ImGui's atlas asks, except the one-channel textures that the
// shell serves itself where the context can swizzle (shell/font_texture.h),
// so nothing else in the shell needs to know which of them paints.

#include <optional>
#include <string>

struct ImDrawData;

enum class Painter { opengl3, opengl2 };

// Sets `painter` up on the current context, whose shaders are written in
// `glsl_version` (a "#version N" line; the OpenGL 3 painter's only). None
// when it is ready to paint; else why it cannot, with nothing left set up.
[[nodiscard]] std::optional<std::string> start_painter(Painter painter, const char* glsl_version);
void stop_painter(Painter painter);

void begin_painter_frame(Painter painter);
void paint_draw_data(Painter painter, ImDrawData& draw_data);
