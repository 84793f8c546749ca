#include "shell/font_texture.h"

#include <cstdint>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "shell/heap_trim.h"

#ifndef GL_RED
#define GL_RED 0x1903
#endif
#ifndef GL_R8
#define GL_R8 0x8229
#endif
#ifndef GL_TEXTURE_SWIZZLE_RGBA
#define GL_TEXTURE_SWIZZLE_RGBA 0x8E46
#endif
#ifndef GL_UNPACK_ROW_LENGTH
#define GL_UNPACK_ROW_LENGTH 0x0CF2
#endif

namespace {

GLuint texture_of(const ImFontAtlas& atlas) {
  return static_cast<GLuint>(reinterpret_cast<std::intptr_t>(atlas.TexID));
}

void delete_texture(ImFontAtlas& atlas) {
  if (const GLuint texture = texture_of(atlas); texture != 0) glDeleteTextures(1, &texture);
  atlas.SetTexID(nullptr);
}

}  // namespace

bool font_texture_is_single_channel() {
  GLFWwindow* window = glfwGetCurrentContext();
  if (window == nullptr) return false;
  const int major = glfwGetWindowAttrib(window, GLFW_CONTEXT_VERSION_MAJOR);
  const int minor = glfwGetWindowAttrib(window, GLFW_CONTEXT_VERSION_MINOR);
  return major > 3 || (major == 3 && minor >= 3) || glfwExtensionSupported("GL_ARB_texture_swizzle") == GLFW_TRUE;
}

void upload_font_texture() {
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  delete_texture(atlas);

  // The renderer's state this changes, restored afterwards.
  GLint last_texture = 0;
  GLint last_alignment = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &last_texture);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &last_alignment);

  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  if (font_texture_is_single_channel()) {
    atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
    // Rows of one byte a pixel need not be four-byte aligned.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLint white_with_coverage[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, white_with_coverage);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
  } else {
    atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  }
  // ImGui names a texture by a pointer-sized id; the GL name is stored in it.
  atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(texture)));  // NOLINT(performance-no-int-to-ptr)

  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(last_texture));
  glPixelStorei(GL_UNPACK_ALIGNMENT, last_alignment);
  // The pixels live on the GPU now; the CPU copy would only hold memory.
  atlas.ClearTexData();
  give_back_free_heap();
}

void release_font_texture() { delete_texture(*ImGui::GetIO().Fonts); }
