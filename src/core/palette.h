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

// The colours a high-contrast desktop asks programs to draw with (on Windows
// the system colours of the same names), in place of the board's own.
struct SystemColors {
  Rgb window;          // fills behind text
  Rgb window_text;     // text on those fills, and borders
  Rgb button_face;     // a button's fill
  Rgb button_text;     // a button's caption
  Rgb highlight;       // the fill of what is selected or focused
  Rgb highlight_text;  // text on that fill
  Rgb gray_text;       // text that is unavailable
  Rgb hot_light;       // text that acts, as a link does
  friend constexpr bool operator==(const SystemColors&, const SystemColors&) = default;
};

// The board in the desktop's high-contrast colours: every text in the text
// colour on the window colour, whatever it means (the words say it), and the
// card drawn by its border alone, since a high-contrast user chose exactly
// these two to read by.
[[nodiscard]] constexpr Palette high_contrast_palette(const SystemColors& system) {
  return Palette{
      .title_color = system.window_text,
      .muted_color = system.window_text,
      .card_fill = system.window,
      .rate_color = system.window_text,
      .result_color = system.window_text,
      .error_color = system.window_text,
      .panel_fill = system.window,
      .card_border = system.window_text,
  };
}

// High contrast where the desktop only asks for it, without colours of its
// own (the XDG portal's contrast setting): black and white, white on black
// unless the desktop prefers light. The grey of unavailable text is readable
// on the window colour; the selection's highlight is the widget theme's to
// make readable under the text.
[[nodiscard]] constexpr SystemColors black_and_white_colors(bool light) {
  const Rgb back = light ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
  const Rgb fore = light ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
  return SystemColors{
      .window = back,
      .window_text = fore,
      .button_face = back,
      .button_text = fore,
      .highlight = fore,
      .highlight_text = back,
      .gray_text = light ? Rgb{96, 96, 96} : Rgb{160, 160, 160},
      .hot_light = fore,
  };
}
