#pragma once
// WCAG 2's contrast ratio of two opaque sRGB colours, and the least shading
// that brings a fill to a given ratio against a text: how the widget theme
// and the board make sure that what they draw can be read.

#include "core/palette.h"

// sRGB channels from 0 to 1.
struct Color {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
};

// The 4.5:1 a text needs, with room for the rounding of each channel to
// 8 bits on its way to the screen and for small glyphs, whose thinnest
// strokes never quite reach the text colour.
inline constexpr float readable_contrast = 4.7f;

inline constexpr Color black_color{0.0f, 0.0f, 0.0f};
inline constexpr Color white_color{1.0f, 1.0f, 1.0f};

[[nodiscard]] Color color_of(Rgb c);
[[nodiscard]] float relative_luminance(Color c);
[[nodiscard]] float contrast_ratio(Color a, Color b);
[[nodiscard]] Color mix(Color from, Color to, float t);

// Black or white, whichever stands farther from `text`.
[[nodiscard]] Color away_from(Color text);

// The least step from `from` towards `to` at which `holds(colour)` does;
// `to` itself when none does. `holds` must stay true once it holds, as a
// contrast does while one side moves away from the other.
template <typename Holds>
[[nodiscard]] Color least_step(Color from, Color to, Holds holds) {
  if (holds(from)) return from;
  float low = 0.0f;
  float high = 1.0f;
  for (int i = 0; i < 24; ++i) {
    const float middle = (low + high) * 0.5f;
    (holds(mix(from, to, middle)) ? high : low) = middle;
  }
  return mix(from, to, high);
}

// `fill` moved towards `toward` just as far as `text` needs to stand at
// `ratio` against it.
[[nodiscard]] Color readable_fill(Color fill, Color text, Color toward, float ratio);

// A selection of colour `selection` at `alpha` over `fill`, as it shows
// there, moved towards `fill` until `text` reads at `readable_contrast` on
// it: for a text that keeps its own colour while selected.
[[nodiscard]] Color selection_under(Color selection, float alpha, Color fill, Color text);
