#pragma once
// The board's text styles. Each is baked as its own font, in this order, so a
// control finds its font by role without any stored handle.

#include <array>

struct ImFont;

enum class FontRole {
  text_13,  // the toolkit's default text (first, so it is the default font)
  text_11,
  text_14,
  text_20,
  mono_13,  // the amount field: monospace at the default size
  mono_12,
  mono_15,
};

struct FontStyle {
  FontRole role;
  float points;
  bool monospace;
};

inline constexpr std::array<FontStyle, 7> font_styles{{
    {FontRole::text_13, 13.0f, false},
    {FontRole::text_11, 11.0f, false},
    {FontRole::text_14, 14.0f, false},
    {FontRole::text_20, 20.0f, false},
    {FontRole::mono_13, 13.0f, true},
    {FontRole::mono_12, 12.0f, true},
    {FontRole::mono_15, 15.0f, true},
}};

// The font baked for `role`, or the toolkit's default font before the font
// step has run.
[[nodiscard]] ImFont* font_for(FontRole role);
