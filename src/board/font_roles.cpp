// The font step adds the proportional font first and the monospace font
// second, each sized by its first face's line height per em.

#include "board/font_roles.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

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

float font_pixels(FontRole role) {
  // The toolkit's own sizing of a pushed font: the global scales, then
  // rounded to whole units (ImGui::UpdateCurrentFontSize; the board sets no
  // window font scale).
  const ImGuiStyle& style = ImGui::GetStyle();
  const float scaled = font_size_for(role) * style.FontScaleMain * style.FontScaleDpi;
  return std::clamp(std::floor(scaled + 0.5f), 1.0f, 512.0f);
}

ImVec2 text_size(FontRole role, std::string_view text) {
  const float size = font_pixels(role);
  if (text.empty()) return ImVec2(0.0f, size);
  ImVec2 measured =
      font_for(role)->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size(), nullptr);
  measured.x = std::trunc(measured.x + 0.99999f);  // as ImGui::CalcTextSize rounds
  return measured;
}
