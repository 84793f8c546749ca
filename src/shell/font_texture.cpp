/*
 * Chooses the pixel format of ImGui's font atlas from what the current OpenGL context supports,
 * then carries out the texture requests ImGui queues for the one-channel format. Each texture's
 * status drives the work: a served request ends as OK or Destroyed, so nothing later in the frame
 * handles it again. Textures in another format keep their status and are left to the renderer. The
 * format has to be chosen before requests are served, and both steps use the context current on
 * the calling thread.
 */
#include "shell/font_texture.h"

#include <cstdint>

#include <GLFW/glfw3.h>
#include <imgui.h>

#ifndef GL_RED
#define GL_RED 0x1903
#endif
#ifndef GL_R8
// Some platforms' OpenGL headers stop at version 1.1, so later constants are defined here when
// absent.
#define GL_R8 0x8229
#endif
#ifndef GL_TEXTURE_SWIZZLE_RGBA
#define GL_TEXTURE_SWIZZLE_RGBA 0x8E46
#endif
#ifndef GL_UNPACK_ROW_LENGTH
#define GL_UNPACK_ROW_LENGTH 0x0CF2
#endif
#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif

namespace {

// Without a current context the answer is false, which also keeps glfwExtensionSupported from
// being called without one. Version 3.3 passes on its number alone, 3.1 still needs the swizzle
// extension, and 2.1 needs both extensions.
bool context_takes_one_channel() {
  GLFWwindow* window = glfwGetCurrentContext();
  if (window == nullptr) return false;
  const int major = glfwGetWindowAttrib(window, GLFW_CONTEXT_VERSION_MAJOR);
  const int minor = glfwGetWindowAttrib(window, GLFW_CONTEXT_VERSION_MINOR);
  if (major > 3 || (major == 3 && minor >= 3)) return true;
  // GL_R8 and GL_RED are core from 3.0 and ARB_texture_rg before it.
  const bool red_textures = major >= 3 || glfwExtensionSupported("GL_ARB_texture_rg") == GLFW_TRUE;
  return red_textures && glfwExtensionSupported("GL_ARB_texture_swizzle") == GLFW_TRUE;
}

GLuint texture_of(const ImTextureData& texture) { return static_cast<GLuint>(texture.GetTexID()); }

void create(ImTextureData& texture) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // A coverage byte of 128 is sampled as (1, 1, 1, 128/255), so the vertex colour tints the glyph
  // and coverage only scales its alpha.
  const GLint white_with_coverage[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, white_with_coverage);
  // Relies on the caller's unpack alignment of 1: at an alignment of 4, rows 510 bytes wide would
  // be read 512 bytes apart and the picture would shear.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, texture.Width, texture.Height, 0, GL_RED, GL_UNSIGNED_BYTE,
               texture.GetPixels());
  texture.SetTexID(static_cast<ImTextureID>(name));
  texture.SetStatus(ImTextureStatus_OK);
}

void update(ImTextureData& texture) {
  glBindTexture(GL_TEXTURE_2D, texture_of(texture));
  // The new glyphs' blocks, read in place from the atlas's rows.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, texture.Width);
  for (const ImTextureRect& block : texture.Updates) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, block.x, block.y, block.w, block.h, GL_RED, GL_UNSIGNED_BYTE,
                    texture.GetPixelsAt(block.x, block.y));
  }
  // A create later in the same pass may have another width, and 0 makes OpenGL take the row length
  // from the upload itself.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  texture.SetStatus(ImTextureStatus_OK);
}

void destroy(ImTextureData& texture) {
  // Read before the identifier is cleared below, or the texture's name would be lost.
  const GLuint name = texture_of(texture);
  glDeleteTextures(1, &name);
  texture.SetTexID(ImTextureID_Invalid);
  texture.SetStatus(ImTextureStatus_Destroyed);
}

}  // namespace

void choose_font_texture_format() {
  ImGui::GetIO().Fonts->TexDesiredFormat =
      context_takes_one_channel() ? ImTextureFormat_Alpha8 : ImTextureFormat_RGBA32;
}

bool serve_font_textures(ImDrawData& draw_data) {
  if (draw_data.Textures == nullptr) return false;
  bool requested = false;
  bool saved = false;
  GLint last_texture = 0;
  GLint last_alignment = 0;
  for (ImTextureData* texture : *draw_data.Textures) {
    if (texture->Status == ImTextureStatus_OK || texture->Status == ImTextureStatus_Destroyed) continue;
    // Set before the format check, so requests left to the renderer count in the result too.
    requested = true;
    if (texture->Format != ImTextureFormat_Alpha8) continue;
    if (!saved) {
      // The renderer's state this changes, restored afterwards.
      glGetIntegerv(GL_TEXTURE_BINDING_2D, &last_texture);
      glGetIntegerv(GL_UNPACK_ALIGNMENT, &last_alignment);
      // Rows of one byte a pixel need not be four-byte aligned.
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
      saved = true;
    }
    switch (texture->Status) {
      case ImTextureStatus_WantCreate:
        create(*texture);
        break;
      case ImTextureStatus_WantUpdates:
        update(*texture);
        break;
      case ImTextureStatus_WantDestroy:
        // Frames still in flight may draw with it until it goes unused.
        if (texture->UnusedFrames > 0) destroy(*texture);
        // A texture still in use keeps its WantDestroy status, so the next call comes back to it.
        break;
      default:
        break;
    }
  }
  if (saved) {
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(last_texture));
    glPixelStorei(GL_UNPACK_ALIGNMENT, last_alignment);
  }
  return requested;
}
