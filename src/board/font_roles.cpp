// The font step adds the proportional font first and the monospace font
// second, each sized by its first face's line height per em.

#include "board/font_roles.h"

#include <imgui.h>

namespace {

const FontStyle& style_of(FontRole role) { return font_styles[static_cast<std::size_t>(role)]; }

}  // namespace

ImFont* font_for(FontRole role) {
  const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  const int index = style_of(role).monospace ? 1 : 0;
  if (atlas != nullptr && index < atlas->Fonts.Size) return atlas->Fonts[index];
  return ImGui::GetFont();
}

float font_size_for(FontRole role) {
  const ImFont* font = font_for(role);
  const float line_per_em = font != nullptr && font->LegacySize > 0.0f ? font->LegacySize : 1.0f;
  return style_of(role).points * line_per_em;
}

void push_font(FontRole role) { ImGui::PushFont(font_for(role), font_size_for(role)); }
