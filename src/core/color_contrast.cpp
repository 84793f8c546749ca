/*
 * Turns sRGB channels into linear luminance, compares two luminances as a contrast ratio, and uses
 * that ratio to decide how far a fill must shift for its text.
 */
#include "core/color_contrast.h"

#include <algorithm>
#include <cmath>

Color color_of(Rgb c) {
  return Color{static_cast<float>(c.r) / 255.0f, static_cast<float>(c.g) / 255.0f,
               static_cast<float>(c.b) / 255.0f};
}

float relative_luminance(Color c) {
  const auto linear = [](float v) {
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
  };
  return 0.2126f * linear(c.r) + 0.7152f * linear(c.g) + 0.0722f * linear(c.b);
}

float contrast_ratio(Color a, Color b) {
  const float la = relative_luminance(a);
  const float lb = relative_luminance(b);
  // Taking max over min makes argument order irrelevant and keeps the ratio at 1 or more; black
  // against white gives 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

Color mix(Color from, Color to, float t) {
  return Color{from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t};
}

Color away_from(Color text) {
  return contrast_ratio(text, black_color) >= contrast_ratio(text, white_color) ? black_color : white_color;
}

Color readable_fill(Color fill, Color text, Color toward, float ratio) {
  return least_step(fill, toward, [&](Color c) { return contrast_ratio(c, text) >= ratio; });
}

Color selection_under(Color selection, float alpha, Color fill, Color text) {
  // Blending comes first, since contrast is judged on the opaque colour that shows: alpha 0.25
  // lies a quarter of the way from `fill` to `selection`.
  return readable_fill(mix(fill, selection, alpha), text, fill, readable_contrast);
}
