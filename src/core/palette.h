#pragma once
// The board's eight opaque colours. The frame cycle hands them to the controls,
// which turn them into the toolkit's colour type at the point of drawing.

#include <cstdint>

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

struct Palette {
  Rgb title_color;
  Rgb muted_color;
  Rgb card_fill;
  Rgb rate_color;
  Rgb result_color;
  Rgb error_color;
  Rgb panel_fill;
  Rgb card_border;
};

inline constexpr Palette board_palette{
    .title_color = {31, 41, 55},
    .muted_color = {107, 114, 128},
    .card_fill = {255, 255, 255},
    .rate_color = {15, 118, 110},
    .result_color = {180, 83, 9},
    .error_color = {185, 28, 28},
    .panel_fill = {245, 246, 250},
    .card_border = {229, 231, 235},
};
