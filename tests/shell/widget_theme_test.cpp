#include "shell/widget_theme.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "core/palette.h"

namespace {

// 8-bit RGB as it reaches the screen.
struct Pixel {
  double r = 0;
  double g = 0;
  double b = 0;
};

Pixel pixel_of(Rgb c) { return Pixel{double(c.r), double(c.g), double(c.b)}; }

// A style colour as ImGui hands it to the painter: each channel rounded to
// 8 bits, alpha scaled by `alpha` (BeginDisabled's factor).
std::array<double, 4> packed(const ImVec4& c, double alpha = 1.0) {
  const auto byte = [](float v) { return std::floor(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  return {byte(c.x), byte(c.y), byte(c.z), std::floor(std::clamp(c.w * alpha, 0.0, 1.0) * 255.0 + 0.5)};
}

// Source-over blending of the painter, rounded to the 8-bit framebuffer.
Pixel blend(const ImVec4& top, Pixel bottom, double alpha = 1.0) {
  const auto c = packed(top, alpha);
  const double a = c[3] / 255.0;
  const auto one = [a](double src, double dst) { return std::round(src * a + dst * (1.0 - a)); };
  return Pixel{one(c[0], bottom.r), one(c[1], bottom.g), one(c[2], bottom.b)};
}

// WCAG 2.x contrast ratio of two opaque colours.
double luminance(Pixel p) {
  const auto linear = [](double v) {
    v /= 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(p.r) + 0.7152 * linear(p.g) + 0.0722 * linear(p.b);
}

double contrast_ratio(Pixel a, Pixel b) {
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

enum class Under { card, panel };

// A text of the board and what lies under it in one state: the board's
// fill, then the style's fills in the order they are drawn.
struct Sample {
  const char* what;
  Under under;
  ImGuiCol text;
  std::vector<ImGuiCol> fills;
};

// A keyboard focus draws a ring outside the frame and keeps the fill of the
// idle state, so the idle rows stand for the focused ones too.
const std::vector<Sample> samples = {
    {"copy caption", Under::card, ImGuiCol_Text, {ImGuiCol_Button}},
    {"copy caption under the pointer", Under::card, ImGuiCol_Text, {ImGuiCol_ButtonHovered}},
    {"copy caption pressed", Under::card, ImGuiCol_Text, {ImGuiCol_ButtonActive}},
    {"refresh caption", Under::panel, ImGuiCol_Text, {ImGuiCol_Button}},
    {"refresh caption under the pointer", Under::panel, ImGuiCol_Text, {ImGuiCol_ButtonHovered}},
    {"refresh caption pressed", Under::panel, ImGuiCol_Text, {ImGuiCol_ButtonActive}},
    {"amount digits", Under::card, ImGuiCol_Text, {ImGuiCol_FrameBg}},
    {"amount digits under the pointer", Under::card, ImGuiCol_Text, {ImGuiCol_FrameBgHovered}},
    {"amount digits being typed", Under::card, ImGuiCol_Text, {ImGuiCol_FrameBgActive}},
    {"amount digits selected", Under::card, ImGuiCol_Text, {ImGuiCol_FrameBgActive, ImGuiCol_TextSelectedBg}},
    {"empty field's hint", Under::card, ImGuiCol_TextDisabled, {ImGuiCol_FrameBg}},
    {"empty field's hint under the pointer", Under::card, ImGuiCol_TextDisabled, {ImGuiCol_FrameBgHovered}},
    {"empty field's hint being typed", Under::card, ImGuiCol_TextDisabled, {ImGuiCol_FrameBgActive}},
};

struct Theme {
  const char* name;
  Appearance appearance;
  std::optional<SystemColors> contrast;
};

// Windows' "High Contrast Black" and "High Contrast White" schemes: ImGui
// draws a selection's text in the text colour, not in the highlight's own.
constexpr SystemColors windows_black{.window = {0, 0, 0},
                                     .window_text = {255, 255, 255},
                                     .button_face = {0, 0, 0},
                                     .button_text = {255, 255, 255},
                                     .highlight = {26, 235, 255},
                                     .highlight_text = {0, 0, 0},
                                     .gray_text = {63, 242, 63},
                                     .hot_light = {255, 255, 0}};
constexpr SystemColors windows_white{.window = {255, 255, 255},
                                     .window_text = {0, 0, 0},
                                     .button_face = {255, 255, 255},
                                     .button_text = {0, 0, 0},
                                     .highlight = {55, 0, 110},
                                     .highlight_text = {255, 255, 255},
                                     .gray_text = {96, 0, 0},
                                     .hot_light = {0, 0, 159}};

const Theme themes[] = {
    {"light", Appearance::light, std::nullopt},
    {"dark", Appearance::dark, std::nullopt},
    {"high contrast, dark", Appearance::dark, black_and_white_colors(false)},
    {"high contrast, light", Appearance::light, black_and_white_colors(true)},
    {"Windows' High Contrast Black", Appearance::dark, windows_black},
    {"Windows' High Contrast White", Appearance::light, windows_white},
};

class WidgetTheme : public ::testing::Test {
 protected:
  WidgetTheme() { ImGui::CreateContext(); }
  ~WidgetTheme() override { ImGui::DestroyContext(); }
  WidgetTheme(const WidgetTheme&) = delete;
  WidgetTheme& operator=(const WidgetTheme&) = delete;

  static const ImVec4& color(ImGuiCol slot) { return ImGui::GetStyle().Colors[slot]; }

  static Pixel board(const Theme& theme, Under under) {
    const Palette palette = theme.contrast ? high_contrast_palette(*theme.contrast) : board_palette;
    return pixel_of(under == Under::card ? palette.card_fill : palette.panel_fill);
  }

  // The text's and its fill's pixels; `alpha` as BeginDisabled scales both.
  static std::pair<Pixel, Pixel> shown(const Theme& theme, const Sample& sample, double alpha = 1.0) {
    Pixel fill = board(theme, sample.under);
    for (const ImGuiCol slot : sample.fills) fill = blend(color(slot), fill, alpha);
    return {blend(color(sample.text), fill, alpha), fill};
  }
};

TEST_F(WidgetTheme, EveryCaptionAndFieldTextIsReadableInEveryStateAndTheme) {
  for (const Theme& theme : themes) {
    apply_widget_theme(theme.appearance, theme.contrast);
    for (const Sample& sample : samples) {
      const auto [text, fill] = shown(theme, sample);
      EXPECT_GE(contrast_ratio(text, fill), 4.5)
          << theme.name << ": " << sample.what << ", text (" << text.r << ", " << text.g << ", " << text.b
          << ") on (" << fill.r << ", " << fill.g << ", " << fill.b << ")";
    }
  }
}

// Greyed out: a disabled button's caption stands out clearly less than the
// enabled one's.
TEST_F(WidgetTheme, DisabledButtonsStayVisiblyFainter) {
  const float disabled_alpha = ImGui::GetStyle().DisabledAlpha;
  for (const Theme& theme : themes) {
    apply_widget_theme(theme.appearance, theme.contrast);
    for (const Sample& sample : {samples[0], samples[3]}) {
      const auto [text, fill] = shown(theme, sample);
      const auto [faint_text, faint_fill] = shown(theme, sample, disabled_alpha);
      EXPECT_LT(contrast_ratio(faint_text, faint_fill), 0.6 * contrast_ratio(text, fill))
          << theme.name << ": " << sample.what;
    }
  }
}

// The selection under the text being typed stands apart from the field's
// fill about as far as in ImGui's own light style over its window (1.12:1).
TEST_F(WidgetTheme, TheSelectionStaysVisibleOnTheFieldBeingTypedIn) {
  const Sample& selected = samples[9];
  const Sample& typing = samples[8];
  for (const Theme& theme : themes) {
    apply_widget_theme(theme.appearance, theme.contrast);
    EXPECT_GE(contrast_ratio(shown(theme, selected).second, shown(theme, typing).second), 1.1) << theme.name;
  }
}

// The dark style's resting button is the colour ImGui's own dark window
// shows it in: its fill (0.26, 0.59, 0.98) at 40 % over (0.06, 0.06, 0.06).
TEST_F(WidgetTheme, DarkFillsAreTheToolkitsOwnOverItsDarkWindow) {
  apply_widget_theme(Appearance::dark, std::nullopt);
  const auto button = packed(color(ImGuiCol_Button));
  EXPECT_EQ((std::array<double, 4>{36, 69, 109, 255}), button);
  const auto field = packed(color(ImGuiCol_FrameBg));  // (0.16, 0.29, 0.48) at 54 %
  EXPECT_EQ((std::array<double, 4>{29, 47, 73, 255}), field);
  // Under the pointer the fill is darkened from ImGui's (66, 150, 250), not
  // replaced: the hue stays.
  const auto hovered = packed(color(ImGuiCol_ButtonHovered));
  EXPECT_LT(hovered[2], 250);
  EXPECT_NEAR(hovered[0] / hovered[2], 66.0 / 250.0, 0.02);
  EXPECT_NEAR(hovered[1] / hovered[2], 150.0 / 250.0, 0.02);
}

TEST_F(WidgetTheme, HighContrastIsBlackAndWhiteWithOutlinedFrames) {
  for (const bool light : {false, true}) {
    const SystemColors system = black_and_white_colors(light);
    apply_widget_theme(light ? Appearance::light : Appearance::dark, system);
    const ImGuiStyle& style = ImGui::GetStyle();
    EXPECT_GT(style.FrameBorderSize, 0.0f);
    const ImVec4 fore = light ? ImVec4(0, 0, 0, 1) : ImVec4(1, 1, 1, 1);
    const ImVec4 back = light ? ImVec4(1, 1, 1, 1) : ImVec4(0, 0, 0, 1);
    const auto same = [](const ImVec4& a, const ImVec4& b) {
      return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
    };
    for (const ImGuiCol slot : {ImGuiCol_Text, ImGuiCol_Border, ImGuiCol_NavCursor}) {
      EXPECT_TRUE(same(color(slot), fore)) << "light " << light << ", colour " << ImGui::GetStyleColorName(slot);
    }
    for (const ImGuiCol slot : {ImGuiCol_WindowBg, ImGuiCol_FrameBg, ImGuiCol_FrameBgHovered,
                                ImGuiCol_FrameBgActive, ImGuiCol_Button, ImGuiCol_ButtonHovered,
                                ImGuiCol_ButtonActive}) {
      EXPECT_TRUE(same(color(slot), back)) << "light " << light << ", colour " << ImGui::GetStyleColorName(slot);
    }
    // The selection is a grey: readable under the text, and not the window.
    const ImVec4& selection = color(ImGuiCol_TextSelectedBg);
    EXPECT_TRUE(selection.x == selection.y && selection.y == selection.z);
    EXPECT_FALSE(same(selection, back));
    const Palette board = high_contrast_palette(system);
    EXPECT_EQ(board.card_fill, system.window);
    EXPECT_EQ(board.result_color, system.window_text);
  }
  // Leaving high contrast takes the outline away again.
  apply_widget_theme(Appearance::dark, std::nullopt);
  EXPECT_EQ(ImGui::GetStyle().FrameBorderSize, 0.0f);
}

}  // namespace
