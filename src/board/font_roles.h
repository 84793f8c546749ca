#pragma once
// The board's text styles, named for the texts that use them: a size of the
// em in points, proportional or monospace. The font step adds one font of
// each kind (app/fonts.h); a control draws in a style by pushing it.

#include <array>
#include <cstddef>
#include <string_view>

#include <imgui.h>

enum class FontRole {
  body,          // unstyled text and the refresh button (first: the default font)
  caption,       // the subtitle, the status line and the copy button
  row_label,     // a row's currency name and the arrow after its field
  heading,       // the application name at the top
  amount_field,  // the text typed into a row's amount field
  rate,          // a row's rate under its name
  result,        // a row's converted amount
};

struct FontStyle {
  FontRole role;
  float points;  // the size of the em
  bool monospace;
};

inline constexpr auto font_styles = std::to_array<FontStyle>({
    {FontRole::body, 13.0f, false},
    {FontRole::caption, 11.0f, false},
    {FontRole::row_label, 14.0f, false},
    {FontRole::heading, 20.0f, false},
    {FontRole::amount_field, 13.0f, true},
    {FontRole::rate, 12.0f, true},
    {FontRole::result, 15.0f, true},
});

namespace font_roles_detail {
constexpr bool styles_in_role_order() {
  for (std::size_t i = 0; i < font_styles.size(); ++i) {
    if (static_cast<std::size_t>(font_styles[i].role) != i) return false;
  }
  return true;
}
}  // namespace font_roles_detail

// A role is an index into font_styles, so every role needs its style, at its
// own position, and the last role closes the list.
static_assert(font_roles_detail::styles_in_role_order(), "font_styles must list the roles in enum order");
static_assert(static_cast<std::size_t>(FontRole::result) + 1 == font_styles.size(),
              "every font role needs a style");

// The font `role` draws with (the toolkit's current font before the font
// step has run), and the size to push it at: the em in points times the
// font's line height per em, which the toolkit scales to the window.
[[nodiscard]] ImFont* font_for(FontRole role);
[[nodiscard]] float font_size_for(FontRole role);

// Pushes the font and size of `role`; ImGui::PopFont ends it.
void push_font(FontRole role);

// What ImGui::GetFontSize and ImGui::CalcTextSize would give with `role`
// pushed, without pushing it: each push and pop looks up the font's
// rasterised size anew, and the board measures far more often than it draws.
[[nodiscard]] float font_pixels(FontRole role);
[[nodiscard]] ImVec2 text_size(FontRole role, std::string_view text);
