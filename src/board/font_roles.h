#pragma once
// The board's text styles, named for the texts that use them. Each is baked
// as its own font, in the order of font_styles, so a control finds its font by
// role without any stored handle.

#include <array>
#include <cstddef>
#include <string_view>

#include "core/ui_texts.h"

struct ImFont;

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
  // The only characters the style draws; empty for any of the program's
  // texts (and ASCII and Latin-1, which error texts and typing bring).
  std::string_view only_glyphs = {};
};

// A rate is written with fixed decimals or as inf, and "--" when missing; a
// converted amount as "NT$ " and grouped digits, or "NT$ --".
inline constexpr auto font_styles = std::to_array<FontStyle>({
    {FontRole::body, 13.0f, false},
    {FontRole::caption, 11.0f, false},
    {FontRole::row_label, 14.0f, false},
    {FontRole::heading, 20.0f, false, ui_text::app_name},
    {FontRole::amount_field, 13.0f, true},
    {FontRole::rate, 12.0f, true, "0123456789.-inf"},
    {FontRole::result, 15.0f, true, "NT$ 0123456789,-"},
});

namespace font_roles_detail {
constexpr bool styles_in_role_order() {
  for (std::size_t i = 0; i < font_styles.size(); ++i) {
    if (static_cast<std::size_t>(font_styles[i].role) != i) return false;
  }
  return true;
}
}  // namespace font_roles_detail

// A role is an index into the atlas's fonts, so every role needs its style,
// at its own position, and the last role closes the list.
static_assert(font_roles_detail::styles_in_role_order(), "font_styles must list the roles in enum order");
static_assert(static_cast<std::size_t>(FontRole::result) + 1 == font_styles.size(),
              "every font role needs a style");

// The font baked for `role`, or the toolkit's default font before the font
// step has run.
[[nodiscard]] ImFont* font_for(FontRole role);
