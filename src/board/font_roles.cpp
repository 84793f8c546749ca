// Fonts are found by their position in the atlas, which the font step fills
// in the order of font_styles.

#include "board/font_roles.h"

#include <imgui.h>

ImFont* font_for(FontRole role) {
  const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  const int index = static_cast<int>(role);
  if (atlas != nullptr && index < atlas->Fonts.Size) return atlas->Fonts[index];
  return ImGui::GetFont();
}
