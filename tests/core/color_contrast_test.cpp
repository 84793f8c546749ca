#include "core/color_contrast.h"

#include <cstdint>
#include <utility>

#include <gtest/gtest.h>

namespace {

Color gray(int level) { return color_of(Rgb{static_cast<std::uint8_t>(level), static_cast<std::uint8_t>(level),
                                            static_cast<std::uint8_t>(level)}); }

// Pairs whose ratios WCAG's own examples and common checkers give.
TEST(ContrastRatio, MatchesKnownPairs) {
  struct Case {
    Color a;
    Color b;
    float ratio;
  };
  const Case cases[] = {
      {black_color, white_color, 21.0f},
      {white_color, black_color, 21.0f},
      {gray(118), white_color, 4.54f},  // #767676, the lightest grey that passes on white
      {gray(119), white_color, 4.48f},
      {color_of(Rgb{0, 0, 255}), white_color, 8.59f},
      {color_of(Rgb{255, 0, 0}), white_color, 4.0f},
      {gray(128), gray(128), 1.0f},
  };
  for (const Case& c : cases) EXPECT_NEAR(contrast_ratio(c.a, c.b), c.ratio, 0.01f) << c.ratio;
}

// Shading stops at the least step that reads: the fill changes no more than
// the text needs.
TEST(ReadableFill, ShadesJustFarEnough) {
  const Color blue = color_of(Rgb{66, 150, 250});
  const Color shaded = readable_fill(blue, white_color, black_color, readable_contrast);
  EXPECT_GE(contrast_ratio(shaded, white_color), readable_contrast);
  EXPECT_LT(contrast_ratio(shaded, white_color), readable_contrast + 0.01f);
  EXPECT_GT(shaded.b, 0.5f);  // still blue, darkened
  // A fill that already reads is kept; one that cannot read ends at the goal.
  const Color navy = color_of(Rgb{0, 0, 128});
  EXPECT_EQ(readable_fill(navy, white_color, black_color, readable_contrast).b, navy.b);
  EXPECT_EQ(readable_fill(gray(200), gray(190), white_color, readable_contrast).r, 1.0f);
}

// The amount keeps its orange while selected on the white card: the dark
// theme's opaque selection (53, 117, 192) would leave it at about 1:1, and
// ImGui's own translucent one at 3.5:1. The selection still shows.
TEST(SelectionUnder, KeepsATextOfItsOwnColourReadable) {
  const Color amount = color_of(Rgb{180, 83, 9});
  const Color card = white_color;
  for (const auto& [selection, alpha] : {std::pair{color_of(Rgb{53, 117, 192}), 1.0f},
                                         std::pair{Color{0.26f, 0.59f, 0.98f}, 0.35f}}) {
    const Color shown = selection_under(selection, alpha, card, amount);
    EXPECT_GE(contrast_ratio(shown, amount), 4.5f);
    EXPECT_GT(contrast_ratio(shown, card), 1.05f);
  }
  // On a black card with white text a grey that already reads stays.
  const Color grey = gray(100);
  EXPECT_EQ(selection_under(grey, 1.0f, black_color, white_color).r, grey.r);
}

}  // namespace
