// Whole frames of the board in a headless ImGui context: the fixture sheet or
// an error comes through a scripted download, input goes through the
// toolkit's input state, and the checks read the glyphs that were drawn.

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "board/draw_units.h"
#include "board/font_roles.h"
#include "core/accessible_board.h"
#include "core/board_texts.h"
#include "core/conversion.h"
#include "core/palette.h"
#include "core/ui_texts.h"
#include "core/unicode.h"
#include "support/gated_download.h"
#include "support/headless_imgui.h"

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::nanoseconds poll_request = 100ms;
constexpr std::chrono::nanoseconds confirmation_request = 200ms;

bool requested(const FakeFrameContext& ctx, std::chrono::nanoseconds delay) {
  for (auto d : ctx.repaint_requests) {
    if (d == delay) return true;
  }
  return false;
}

std::size_t count_runs(const HeadlessBoard& board, std::string_view text) {
  return board.find_runs(text).size();
}

// The heights of the horizontal lines at least `min_length` long drawn in
// `color` in the last frame: vertices of that colour grouped by height (an
// anti-aliased line has vertices a pixel or two above and below its middle).
std::vector<float> horizontal_lines(ImU32 color, float min_length) {
  struct Line {
    float y;
    float left;
    float right;
  };
  std::vector<Line> lines;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int list = 0; list < data->CmdListsCount; ++list) {
    for (const ImDrawVert& vertex : data->CmdLists[list]->VtxBuffer) {
      if (vertex.col != color) continue;
      auto line = std::find_if(lines.begin(), lines.end(),
                               [&](const Line& l) { return std::abs(l.y - vertex.pos.y) <= 3.0f; });
      if (line == lines.end()) {
        lines.push_back({vertex.pos.y, vertex.pos.x, vertex.pos.x});
      } else {
        line->left = std::min(line->left, vertex.pos.x);
        line->right = std::max(line->right, vertex.pos.x);
      }
    }
  }
  std::vector<float> heights;
  for (const Line& line : lines) {
    if (line.right - line.left >= min_length) heights.push_back(line.y);
  }
  std::sort(heights.begin(), heights.end());
  return heights;
}

// Whether anything in the last frame was drawn in `color`.
bool drawn_in(ImU32 color) {
  const ImDrawData* data = ImGui::GetDrawData();
  for (int list = 0; list < data->CmdListsCount; ++list) {
    for (const ImDrawVert& vertex : data->CmdLists[list]->VtxBuffer) {
      if (vertex.col == color) return true;
    }
  }
  return false;
}

class BoardFrame : public ::testing::Test {
 protected:
  // The board with its first fetch held in flight, or already taken over.
  void start(bool hold_first_fetch) {
    if (hold_first_fetch) download.hold();
    board = std::make_unique<HeadlessBoard>(download.source());
    if (!hold_first_fetch) {
      ASSERT_TRUE(board->run_until_idle());
    }
  }

  ImGuiID field(int row) const { return board->row_widget_id(row, board_widget::amount_field); }
  ImGuiID box(int row) const { return board->row_widget_id(row, board_widget::amount_box); }
  ImGuiID copy(int row) const { return board->row_widget_id(row, board_widget::copy_button); }
  ImGuiID refresh() const { return board->window_widget_id(ui_text::refresh); }

  // Focuses the row's amount field, selects everything in it and types `text`.
  void replace_amount(int row, std::string_view text) {
    ASSERT_TRUE(board->click_widget({field(row), box(row)}));
    board->tap_key(ImGuiKey_A, /*ctrl=*/true);
    board->type_text(text);
    board->run_frame();
  }

  // Tab, or Shift+Tab, in one frame and released in the next.
  void tab(bool shift = false) {
    if (shift) {
      ImGui::GetIO().AddKeyEvent(ImGuiMod_Shift, true);
      board->run_frame();
    }
    board->tap_key(ImGuiKey_Tab);
    if (shift) ImGui::GetIO().AddKeyEvent(ImGuiMod_Shift, false);
  }
  static ImGuiID keyboard_focus() { return ImGui::GetCurrentContext()->NavId; }
  // Tabs on until `id` has the keyboard focus; false when the walk never gets there.
  bool tab_to(ImGuiID id) {
    for (int stop = 0; stop < 8 && keyboard_focus() != id; ++stop) tab();
    return keyboard_focus() == id;
  }

  ScriptedDownload download;
  std::unique_ptr<HeadlessBoard> board;
};

TEST_F(BoardFrame, FirstFrameShowsPlaceholdersAndLoading) {
  start(/*hold_first_fetch=*/true);
  board->run_frame();

  const std::vector<DrawnRun> rates = board->find_runs(ui_text::missing_rate);
  ASSERT_EQ(rates.size(), 3u);
  for (const DrawnRun& rate : rates) {
    EXPECT_EQ(rate.font, font_for(FontRole::rate));
    EXPECT_EQ(rate.color, to_imgui_color(board_palette.rate_color));
  }
  EXPECT_EQ(count_runs(*board, "美元  USD"), 1u);
  EXPECT_EQ(count_runs(*board, "日幣  JPY"), 1u);
  EXPECT_EQ(count_runs(*board, "歐元  EUR"), 1u);
  EXPECT_EQ(count_runs(*board, ui_text::no_result), 3u);
  // Disabled buttons are drawn with the theme's reduced alpha.
  const std::vector<DrawnRun> captions = board->find_runs(ui_text::copy);
  ASSERT_EQ(captions.size(), 3u);
  for (const DrawnRun& caption : captions) EXPECT_LT(caption.color >> IM_COL32_A_SHIFT, 255u);

  const std::vector<DrawnRun> status = board->find_runs(ui_text::loading);
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0].color, to_imgui_color(board_palette.muted_color));
  EXPECT_TRUE(requested(board->ctx, poll_request));
}

// The colours the frame context hands over are the ones the board draws in:
// under a high-contrast desktop every text in its text colour, the panel and
// the card in its window colour, and none of the board's own colours left.
TEST_F(BoardFrame, HighContrastColoursReplaceTheBoardsOwn) {
  const SystemColors system{.window = {0, 0, 0},
                            .window_text = {255, 255, 0},
                            .button_face = {0, 0, 64},
                            .button_text = {0, 255, 255},
                            .highlight = {0, 128, 255},
                            .highlight_text = {0, 0, 0},
                            .gray_text = {0, 255, 0},
                            .hot_light = {255, 0, 255}};
  start(/*hold_first_fetch=*/true);
  board->ctx.test_palette = high_contrast_palette(system);
  board->run_frame();

  const ImU32 text = to_imgui_color(system.window_text);
  for (std::string_view shown :
       {ui_text::app_name, ui_text::subtitle, ui_text::missing_rate, ui_text::loading}) {
    const std::vector<DrawnRun> runs = board->find_runs(shown);
    ASSERT_FALSE(runs.empty()) << shown;
    for (const DrawnRun& run : runs) EXPECT_EQ(run.color, text) << shown;
  }
  EXPECT_TRUE(drawn_in(to_imgui_color(system.window))) << "no panel or card in the window colour";
  // The card's white is left out: it is also the text of the toolkit's dark
  // theme, which the shell recolours, not the palette.
  for (Rgb own : {board_palette.title_color, board_palette.muted_color, board_palette.rate_color,
                  board_palette.panel_fill, board_palette.card_border}) {
    EXPECT_FALSE(drawn_in(to_imgui_color(own)))
        << "a board colour is left: " << int(own.r) << "," << int(own.g) << "," << int(own.b);
  }
}

TEST_F(BoardFrame, FrameThatTakesOverTheSheetShowsItsRates) {
  start(/*hold_first_fetch=*/true);
  board->run_frame();
  download.release();
  ASSERT_TRUE(board->run_until_idle());  // its last frame is the take-over frame

  for (std::string_view rate : {"32.4250", "0.2101", "35.1200"}) {
    EXPECT_EQ(count_runs(*board, rate), 1u) << rate;
  }
  // The typed 100 at each rate; 100 x 32.425 is just below the half.
  EXPECT_EQ(count_runs(*board, "NT$ 3,242"), 1u);
  EXPECT_EQ(count_runs(*board, "NT$ 21"), 1u);
  EXPECT_EQ(count_runs(*board, "NT$ 3,512"), 1u);
  EXPECT_EQ(count_runs(*board, ui_text::no_result), 0u);
  EXPECT_EQ(count_runs(*board, "更新時間：2024-05-01 12:34:56"), 1u);
  EXPECT_EQ(count_runs(*board, ui_text::copy), 3u);
  for (const DrawnRun& caption : board->find_runs(ui_text::copy)) {
    EXPECT_EQ(caption.color >> IM_COL32_A_SHIFT, 255u);
  }

  board->ctx.clear_requests();
  board->run_frame();
  EXPECT_TRUE(board->ctx.repaint_requests.empty()) << "no polling once the outcome is taken over";
}

TEST_F(BoardFrame, TypingAnAmountChangesTheConversion) {
  start(false);
  replace_amount(0, "1,000");
  EXPECT_EQ(board->app().amounts.at("USD"), "1,000");
  EXPECT_EQ(count_runs(*board, "NT$ 32,425"), 1u);

  replace_amount(1, "abc");
  EXPECT_EQ(count_runs(*board, ui_text::no_result), 1u);
  EXPECT_EQ(board->app().amounts.at("JPY"), "abc");
}

TEST_F(BoardFrame, CopyRequestsTheWholeNumberAndConfirmsFromTheNextFrame) {
  start(false);
  replace_amount(0, "2");  // 2 x 32.425 = 64.85
  const std::optional<ImRect> button = board->find_widget({copy(0)});
  ASSERT_TRUE(button);

  board->ctx.clear_requests();
  board->move_mouse(button->GetCenter());
  board->run_frame();
  board->press_mouse();
  board->run_frame();
  board->release_mouse();
  board->run_frame();  // the button fires on release
  EXPECT_EQ(board->ctx.clipboard_requests, std::vector<std::string>{"65"});
  ASSERT_TRUE(board->app().last_copy);
  EXPECT_EQ(board->app().last_copy->code, "USD");
  EXPECT_EQ(board->app().last_copy->at, board->ctx.clock);
  EXPECT_EQ(count_runs(*board, ui_text::copied), 0u) << "the caption was decided before the click";

  const auto copied_at = board->ctx.clock;
  struct Moment {
    std::chrono::milliseconds after;
    bool confirming;
  };
  for (const Moment& moment : {Moment{0ms, true}, Moment{600ms, true}, Moment{1199ms, true},
                               Moment{1200ms, false}, Moment{5000ms, false}}) {
    board->ctx.clock = copied_at + moment.after;
    board->ctx.clear_requests();
    board->run_frame();
    EXPECT_EQ(count_runs(*board, ui_text::copied), moment.confirming ? 1u : 0u) << moment.after.count();
    EXPECT_EQ(count_runs(*board, ui_text::copy), moment.confirming ? 2u : 3u) << moment.after.count();
    EXPECT_EQ(requested(board->ctx, confirmation_request), moment.confirming) << moment.after.count();
  }
  EXPECT_EQ(board->ctx.clipboard_requests.size(), 0u);
}

TEST_F(BoardFrame, DisabledCopyButtonDoesNothing) {
  start(/*hold_first_fetch=*/true);
  board->run_frame();
  const std::optional<ImRect> button = board->find_widget({copy(0)});
  ASSERT_TRUE(button) << "a disabled button still takes the hover";
  board->ctx.clear_requests();
  board->click(button->GetCenter());
  board->click(button->GetCenter());
  EXPECT_TRUE(board->ctx.clipboard_requests.empty());
  EXPECT_FALSE(board->app().last_copy);
  EXPECT_EQ(count_runs(*board, ui_text::copied), 0u);
}

TEST_F(BoardFrame, RefreshStartsOneFetchAndIsDisabledMeanwhile) {
  start(false);
  ASSERT_EQ(download.started(), 1);
  download.hold();
  const std::optional<ImRect> button = board->find_widget({refresh()});
  ASSERT_TRUE(button);

  const int copies = download.copies();
  board->click(button->GetCenter());
  EXPECT_TRUE(board->app().loading());
  board->click(button->GetCenter());
  board->click(button->GetCenter());
  EXPECT_EQ(download.copies() - copies, 1) << "one fetch started by the three clicks";
  EXPECT_TRUE(test_support::eventually([&] { return download.started() == 2; }));

  board->ctx.clear_requests();
  board->run_frame();
  EXPECT_EQ(count_runs(*board, ui_text::loading), 1u);
  EXPECT_EQ(count_runs(*board, "32.4250"), 1u) << "the rates stay while fetching";
  const std::vector<DrawnRun> caption = board->find_runs(ui_text::refresh);
  ASSERT_EQ(caption.size(), 1u);
  EXPECT_LT(caption[0].color >> IM_COL32_A_SHIFT, 255u);
  EXPECT_TRUE(requested(board->ctx, poll_request));

  download.release();
  ASSERT_TRUE(board->run_until_idle());
  EXPECT_EQ(board->find_runs(ui_text::refresh).at(0).color >> IM_COL32_A_SHIFT, 255u);
}

TEST_F(BoardFrame, FailureAfterSuccessKeepsTheRowsAndShowsTheError) {
  start(false);
  download.answer(DownloadError{"HTTP 503"});
  ASSERT_TRUE(board->click_widget({refresh()}));
  ASSERT_TRUE(board->run_until_idle());

  EXPECT_EQ(count_runs(*board, "32.4250"), 1u);
  EXPECT_EQ(count_runs(*board, "NT$ 3,242"), 1u);
  const std::vector<DrawnRun> status = board->find_runs("載入失敗：HTTP 503");
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0].color, to_imgui_color(board_palette.error_color));
  EXPECT_EQ(status[0].font, font_for(FontRole::caption));
  EXPECT_EQ(count_runs(*board, "更新時間：2024-05-01 12:34:56"), 0u);
}

TEST_F(BoardFrame, RowsWithTheSameCodeShareAmountAndConfirmation) {
  start(false);
  board->app().snapshot = RateSnapshot{{{"USD", "美元", 32.0}, {"USD", "美元", 32.0}}, "2024-05-01 12:34:56"};
  board->run_frame();
  ASSERT_EQ(count_runs(*board, "美元  USD"), 2u);

  replace_amount(1, "3");
  board->run_frame();  // the row above was drawn before this frame's edit below it
  EXPECT_EQ(count_runs(*board, "NT$ 96"), 2u) << "both rows edit the one USD amount";
  EXPECT_EQ(count_runs(*board, "3"), 2u) << "both fields show it";

  ASSERT_TRUE(board->click_widget({copy(0)}));
  EXPECT_EQ(board->ctx.clipboard_requests, std::vector<std::string>{"96"});
  board->run_frame();
  EXPECT_EQ(count_runs(*board, ui_text::copied), 2u);
}

// The amount's last glyph ends at the box's right inner margin (4 points), and
// a text too wide for the box falls back to starting at its left margin.
// Text at its em size is taller than at the toolkit's line-height size; the
// board still ends inside the panel's 18-point margins, with a margin's worth
// to spare below.
TEST_F(BoardFrame, BoardFitsTheWindowWithRoomToSpare) {
  start(false);
  board->run_frame();
  const std::optional<ImRect> button = board->find_widget({refresh()});
  ASSERT_TRUE(button);
  ImRect content = *button;
  for (const DrawnGlyph& glyph : board->drawn_glyphs()) content.Add(glyph.rect);

  const ImVec2 window = ImGui::GetIO().DisplaySize;
  constexpr float margin = 18.0f;
  EXPECT_GE(content.Min.x, margin - 1.0f);
  EXPECT_GE(content.Min.y, margin - 1.0f);
  EXPECT_LE(content.Max.x, window.x - margin + 1.0f);
  EXPECT_LE(content.Max.y, window.y - 2.0f * margin) << "bottom of the board at " << content.Max.y;
}

// Characters beyond the program's own texts, typed by an input method or
// beyond the Basic Multilingual Plane, are kept as typed and drawn with the
// fonts' own glyphs in the next frame; full-width digits still convert to
// nothing.
TEST_F(BoardFrame, TypedCharactersAreKeptAndDrawnWithTheFontsGlyphs) {
  start(false);
  const bool chinese = board->app().fonts().has_chinese_font();
  for (const std::string_view typed : {"１２３", "一百", "12ä", "𠮟1", "𩸽"}) {
    SCOPED_TRACE(std::string(typed));
    replace_amount(0, typed);
    EXPECT_EQ(board->app().amounts.at("USD"), typed);
    EXPECT_FALSE(board->ctx.earliest_repaint().has_value() && *board->ctx.earliest_repaint() == 0ns)
        << "no frame is needed to bake glyphs";

    // Select all and copy in the field give the text back as typed.
    ImGui::SetClipboardText("");
    board->tap_key(ImGuiKey_A, /*ctrl=*/true);
    board->tap_key(ImGuiKey_C, /*ctrl=*/true);
    EXPECT_EQ(std::string_view(ImGui::GetClipboardText()), typed);

    const std::vector<DrawnRun> runs = board->find_runs(typed);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].font, font_for(FontRole::amount_field));
    if (!chinese) continue;
    for (const DrawnGlyph& glyph : runs[0].glyphs) {
      EXPECT_NE(glyph.code_point, static_cast<char32_t>(runs[0].font->FallbackChar));
      // An ideograph is one em wide in the Chinese font.
      if (glyph.code_point >= 0x4E00) {
        EXPECT_NEAR(glyph.advance, 13.0f, 1.0f);
      }
    }
    EXPECT_EQ(count_runs(*board, ui_text::no_result), 1u) << "none of these is a number";
  }
}

// The field's glyphs of the last frame (the monospace font at the field's size).
std::vector<DrawnGlyph> field_glyphs(const HeadlessBoard& board) {
  std::vector<DrawnGlyph> glyphs;
  const float size = std::round(board.ctx.scale() * font_size_for(FontRole::amount_field));
  for (const DrawnGlyph& glyph : board.drawn_glyphs()) {
    if (glyph.font == font_for(FontRole::amount_field) && glyph.size == size) {
      glyphs.push_back(glyph);
    }
  }
  return glyphs;
}

// A paste of thousands of new characters is drawn in the very next frame,
// with no frames spent baking.
TEST_F(BoardFrame, LongPasteIsDrawnInTheNextFrame) {
  start(false);
  if (!board->app().fonts().has_chinese_font()) GTEST_SKIP() << "no Chinese font installed";
  constexpr char32_t first = 0x4E00;
  constexpr char32_t count = 3000;
  std::string paste;
  for (char32_t c = first; c < first + count; ++c) append_utf8(paste, c);
  ImGui::SetClipboardText(paste.c_str());
  ASSERT_TRUE(board->click_widget({field(1), box(1)}));
  board->tap_key(ImGuiKey_A, /*ctrl=*/true);
  board->ctx.clear_requests();
  board->tap_key(ImGuiKey_V, /*ctrl=*/true);
  ASSERT_EQ(board->app().amounts.at("JPY"), paste);
  EXPECT_FALSE(board->ctx.earliest_repaint().has_value()) << "no frame is asked for to finish the paste";

  // The field shows the end of the text, scrolled: the last characters.
  const std::vector<DrawnGlyph> drawn = field_glyphs(*board);
  std::size_t pasted = 0;
  for (const DrawnGlyph& glyph : drawn) {
    if (glyph.code_point >= first && glyph.code_point < first + count) {
      ++pasted;
      EXPECT_NEAR(glyph.advance, 13.0f, 1.0f);
      continue;
    }
    // The other fields still show their amounts.
    EXPECT_TRUE(glyph.code_point >= '0' && glyph.code_point <= '9')
        << std::hex << static_cast<unsigned>(glyph.code_point);
  }
  EXPECT_GE(pasted, 5u);
  EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [](const DrawnGlyph& g) {
    return g.code_point == first + count - 1;
  })) << "the paste's last character is in view";
}

// Texture memory stays bounded however many distinct characters are typed:
// the atlas grows in place of its old texture rather than leaving it behind.
TEST_F(BoardFrame, TextureMemoryStaysBoundedAfterTwentyThousandDistinctCharacters) {
  start(false);
  if (!board->app().fonts().has_chinese_font()) GTEST_SKIP() << "no Chinese font installed";
  ASSERT_TRUE(board->click_widget({field(0), box(0)}));
  constexpr char32_t first = 0x4E00;
  constexpr char32_t total = 20000;
  constexpr char32_t batch = 1000;
  int most_live = 0;
  for (char32_t start_at = first; start_at < first + total; start_at += batch) {
    std::string text;
    for (char32_t c = start_at; c < start_at + batch; ++c) append_utf8(text, c);
    board->tap_key(ImGuiKey_A, /*ctrl=*/true);
    board->type_text(text);
    board->run_frame();
    board->run_frame();
    most_live = std::max(most_live, board->textures().live);
  }
  for (int i = 0; i < 10; ++i) board->run_frame();
  const HeadlessBoard::TextureCounts& textures = board->textures();
  RecordProperty("textures_created", textures.created);
  RecordProperty("textures_destroyed", textures.destroyed);
  RecordProperty("live_texture_bytes", static_cast<int>(textures.live_bytes));
  EXPECT_LE(most_live, 2) << "an old texture lives only until its replacement is drawn";
  EXPECT_EQ(textures.created - textures.destroyed, textures.live);
  EXPECT_EQ(textures.live, 1);
  EXPECT_LE(textures.live_bytes, 64LL << 20) << "one atlas of every glyph drawn, not a copy per growth";
}

// A change of the display's scale while the program runs: text is drawn
// from glyphs rasterised anew at the new size, not from the old bitmaps
// stretched, and the layout keeps its size in points.
TEST_F(BoardFrame, DisplayScaleChangeRasterisesTextAgain) {
  start(false);
  const auto heading = [&] {
    const std::vector<DrawnRun> runs = board->find_runs(ui_text::app_name);
    EXPECT_EQ(runs.size(), 1u);
    return runs.empty() ? DrawnRun{} : runs[0];
  };
  const DrawnRun at_one = heading();
  const std::optional<ImRect> field_at_one = board->find_widget({field(0), box(0)});
  board->ctx.test_scale = 2.0f;
  board->run_frame();
  board->run_frame();
  const DrawnRun at_two = heading();
  ASSERT_EQ(at_one.glyphs.size(), at_two.glyphs.size());
  EXPECT_FLOAT_EQ(at_two.size, 2.0f * at_one.size) << "rasterised at the new size";
  for (std::size_t i = 0; i < at_one.glyphs.size(); ++i) {
    const DrawnGlyph& one = at_one.glyphs[i];
    const DrawnGlyph& two = at_two.glyphs[i];
    SCOPED_TRACE(static_cast<unsigned>(one.code_point));
    EXPECT_NEAR(two.advance, 2.0f * one.advance, 1.0f) << "advances double";
    // Each glyph's quad is exactly its bitmap: nothing is stretched.
    EXPECT_FLOAT_EQ(one.rect.GetWidth(), one.bitmap_size.x);
    EXPECT_FLOAT_EQ(two.rect.GetWidth(), two.bitmap_size.x);
    EXPECT_FLOAT_EQ(two.rect.GetHeight(), two.bitmap_size.y);
  }
  const ImRect heading_one = at_one.bounds();
  const ImRect heading_two = at_two.bounds();
  EXPECT_NEAR(heading_two.Min.x, 2.0f * heading_one.Min.x, 2.0f) << "the margin is in points";
  EXPECT_NEAR(heading_two.GetWidth(), 2.0f * heading_one.GetWidth(), 4.0f);
  EXPECT_FLOAT_EQ(ImGui::GetStyle().ItemSpacing.y, 2.0f * ImGuiStyle().ItemSpacing.y);
  ASSERT_TRUE(field_at_one.has_value());
}

TEST_F(BoardFrame, AmountTextEndsAtTheRightInnerMargin) {
  start(false);
  const std::optional<ImRect> box_rect = board->find_widget({field(0), box(0)});
  ASSERT_TRUE(box_rect);
  EXPECT_NEAR(box_rect->GetWidth(), 120.0f, 0.1f);
  EXPECT_NEAR(box_rect->GetHeight(), 28.0f, 0.1f);
  const float margin = points(board->ctx, 4.0f);

  struct Case {
    std::string_view text;
    bool right_aligned;
  };
  for (const Case& c :
       {Case{"7", true}, Case{"100", true}, Case{"12,345.50", true}, Case{"123456789012345678", false}}) {
    replace_amount(0, c.text);
    board->run_frame();  // the frame after the edit is laid out from the new width
    ASSERT_EQ(board->app().amounts.at("USD"), c.text);
    if (!c.right_aligned) board->tap_key(ImGuiKey_Home);  // scrolls back to the text's start
    // A scrolled text is cut at the box, so its run may hold only the start.
    std::vector<DrawnRun> runs;
    for (DrawnRun& run : board->drawn_runs()) {
      if (box_rect->Overlaps(run.bounds()) && c.text.starts_with(run.text)) runs.push_back(std::move(run));
    }
    ASSERT_EQ(runs.size(), 1u) << c.text;
    EXPECT_EQ(runs[0].font, font_for(FontRole::amount_field));
    const DrawnGlyph& first = runs[0].glyphs.front();
    const DrawnGlyph& last = runs[0].glyphs.back();
    if (c.right_aligned) {
      EXPECT_EQ(runs[0].text, c.text);
      EXPECT_NEAR(last.pen_x + last.advance, box_rect->Max.x - margin, 0.5f) << c.text;
    } else {
      EXPECT_LT(runs[0].text.size(), c.text.size()) << "the end is cut off at the box";
      EXPECT_NEAR(first.pen_x, box_rect->Min.x + margin, 0.5f) << c.text;
    }
    // Vertically the text sits in the middle of the box.
    EXPECT_NEAR(runs[0].bounds().GetCenter().y, box_rect->GetCenter().y, 3.0f) << c.text;
  }
}

TEST_F(BoardFrame, ClickLeftOfShortTextFocusesTheField) {
  start(false);
  const std::optional<ImRect> box_rect = board->find_widget({field(2), box(2)});
  ASSERT_TRUE(box_rect);
  board->click(ImVec2(box_rect->Min.x + 3.0f, box_rect->GetCenter().y));
  board->run_frame();  // the focus request lands in the next frame
  board->type_text("9");
  board->run_frame();
  const std::string& text = board->app().amounts.at("EUR");
  EXPECT_NE(text, "100");
  EXPECT_EQ(text.back(), '9');
}

// The lowest point drawn in `color` in the last frame.
float lowest_vertex(ImU32 color) {
  float lowest = -1.0f;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int list = 0; list < data->CmdListsCount; ++list) {
    for (const ImDrawVert& vertex : data->CmdLists[list]->VtxBuffer) {
      if (vertex.col == color) lowest = std::max(lowest, vertex.pos.y);
    }
  }
  return lowest;
}

RateSnapshot numbered_rows(std::size_t count) {
  RateSnapshot snapshot{{}, "2024-05-01 12:34:56"};
  for (std::size_t i = 0; i < count; ++i) snapshot.rows.push_back({"R" + std::to_string(i), "列", 30.0});
  return snapshot;
}

// A sheet may hold a quarter of a million rows. The rows below the window are
// not drawn, so a frame draws the same whatever follows off screen, and only
// the drawn rows get an amount; the card still reaches down as if they were.
TEST_F(BoardFrame, RowsBelowTheWindowAreLeftOutButTheCardHoldsThem) {
  start(false);
  const ImU32 border = to_imgui_color(board_palette.card_border);
  constexpr std::size_t few = 12;
  constexpr std::size_t many = 20'000;

  board->app().snapshot = numbered_rows(few);
  board->run_frame();
  const int few_vertices = ImGui::GetDrawData()->TotalVtxCount;
  const float few_bottom = lowest_vertex(border);
  const std::vector<float> separators = horizontal_lines(ImGui::GetColorU32(ImGuiCol_Separator), 400.0f);
  ASSERT_GE(separators.size(), 2u) << "at least three rows fit in the window";
  EXPECT_LT(separators.size(), few - 1) << "twelve rows do not fit";
  const float row_pitch = separators[1] - separators[0];
  const std::size_t amounts_before = board->app().amounts.size();

  board->app().snapshot = numbered_rows(many);
  board->run_frame();
  EXPECT_EQ(ImGui::GetDrawData()->TotalVtxCount, few_vertices);
  EXPECT_EQ(board->app().amounts.size(), amounts_before) << "no row below the window was drawn";
  EXPECT_EQ(board->app().amounts.count("R" + std::to_string(few)), 0u);
  EXPECT_NEAR(lowest_vertex(border) - few_bottom, static_cast<float>(many - few) * row_pitch, 1.0f);
}

// A very long amount keeps every character typed, in bursts as a fast typist
// or a paste delivers them, and its result can still be selected and copied
// by keyboard.
TEST_F(BoardFrame, LongAmountKeepsEveryKeystrokeAndItsResultCopies) {
  start(false);
  replace_amount(0, "1");
  std::string expected = "1";
  for (int burst = 0; burst < 20; ++burst) {
    const std::string digits(500, static_cast<char>('0' + burst % 10));
    board->type_text(digits);
    board->run_frame();
    expected += digits;
  }
  EXPECT_EQ(board->app().amounts.at("USD"), expected);

  board->app().amounts.at("USD") = std::string(1'000'000, '7');
  board->run_frame();
  const std::optional<ImRect> result =
      board->find_widget({board->row_widget_id(0, board_widget::amount_label)});
  ASSERT_TRUE(result);
  board->click(result->GetCenter());
  board->tap_key(ImGuiKey_A, /*ctrl=*/true);
  board->tap_key(ImGuiKey_C, /*ctrl=*/true);
  EXPECT_STREQ(ImGui::GetClipboardText(), "NT$ 9,223,372,036,854,775,807");
}

// The copy button stays flush against the row's right edge whatever the
// width of the amount beside it. An amount too wide for the room between the
// converter and the button is cut on its left there: it never covers the
// converter or the button, and its whole text can still be selected and
// copied from the part that shows.
TEST_F(BoardFrame, CopyButtonKeepsToTheRightEdgeWhateverTheAmount) {
  start(false);
  const float scale = board->ctx.scale();
  const float row_right = board->board_window().WorkRect.Max.x - 14.0f * scale;  // the card's inner margin
  std::optional<float> button_width;
  const char* const amounts[] = {"100", "", "nan", "1e30", "inf", "-inf", "123456789012345678"};
  for (const char* amount : amounts) {
    SCOPED_TRACE(amount);
    board->app().amounts.at("USD") = amount;
    board->run_frame();
    const std::string shown = convert_amount(amount, 32.425).text;

    const std::optional<ImRect> button = board->find_widget({copy(0)});
    ASSERT_TRUE(button);
    EXPECT_NEAR(button->Max.x, row_right, 0.5f);
    if (!button_width) button_width = button->GetWidth();
    EXPECT_NEAR(button->GetWidth(), *button_width, 0.5f);

    const std::vector<DrawnRun> arrows = board->find_runs(ui_text::arrow);
    ASSERT_EQ(arrows.size(), 3u);
    const float converter_right = arrows[0].bounds().Max.x;
    const std::optional<ImRect> label =
        board->find_widget({board->row_widget_id(0, board_widget::amount_label)});
    ASSERT_TRUE(label);
    EXPECT_GE(label->Min.x, converter_right);
    EXPECT_LE(label->Max.x, button->Min.x);
    // What shows of the amount is its right end, between the two.
    const ImU32 result_color = to_imgui_color(board_palette.result_color);
    std::string drawn;
    for (const DrawnGlyph& glyph : board->drawn_glyphs()) {
      if (glyph.font != font_for(FontRole::result) || glyph.color != result_color) continue;
      if (glyph.rect.Max.y < button->Min.y || glyph.rect.Min.y > button->Max.y) continue;  // another row's
      EXPECT_GE(glyph.rect.Min.x, converter_right);
      EXPECT_LE(glyph.rect.Max.x, button->Min.x);
      append_utf8(drawn, glyph.code_point);
    }
    std::string shown_glyphs = shown;
    std::erase(shown_glyphs, ' ');
    ASSERT_FALSE(drawn.empty());
    EXPECT_TRUE(shown_glyphs.ends_with(drawn)) << drawn;
    EXPECT_GE(drawn.size(), std::min<std::size_t>(shown_glyphs.size(), 16))
        << "the room shows a good part of it";

    board->click(label->GetCenter());
    board->tap_key(ImGuiKey_A, /*ctrl=*/true);
    board->tap_key(ImGuiKey_C, /*ctrl=*/true);
    EXPECT_EQ(std::string(ImGui::GetClipboardText()), shown);
    board->tap_key(ImGuiKey_Escape);
    board->run_frame();
  }
}

// The amount field stays a visible box in the dark and the light theme: its
// outline is drawn in the theme's border colour, also where the theme's fill
// is as white as the card.
TEST_F(BoardFrame, AmountFieldIsOutlinedInTheThemesBorderColour) {
  start(false);
  for (const bool light : {false, true}) {
    if (light) ImGui::StyleColorsLight();
    board->run_frame();
    for (int row = 0; row < 3; ++row) {
      const std::optional<ImRect> box_rect = board->find_widget({field(row), box(row)});
      ASSERT_TRUE(box_rect);
      ImRect outline(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
      ImRect near_box = *box_rect;
      near_box.Expand(2.0f);
      const ImDrawData* data = ImGui::GetDrawData();
      for (int list = 0; list < data->CmdListsCount; ++list) {
        for (const ImDrawVert& vertex : data->CmdLists[list]->VtxBuffer) {
          if (vertex.col == ImGui::GetColorU32(ImGuiCol_Border) && near_box.Contains(vertex.pos))
            outline.Add(vertex.pos);
        }
      }
      const char* theme = light ? "light" : "dark";
      EXPECT_NEAR(outline.Min.x, box_rect->Min.x, 1.5f) << theme << " row " << row;
      EXPECT_NEAR(outline.Max.x, box_rect->Max.x, 1.5f) << theme << " row " << row;
      EXPECT_NEAR(outline.Min.y, box_rect->Min.y, 1.5f) << theme << " row " << row;
      EXPECT_NEAR(outline.Max.y, box_rect->Max.y, 1.5f) << theme << " row " << row;
    }
  }
}

// Each row but the first is preceded by one separator across the card, lying
// between the row above and the row below it.
TEST_F(BoardFrame, CardDrawsOneSeparatorBetweenNeighbouringRows) {
  start(false);
  const std::vector<RateRow> all_rows{{"USD", "美元", 32.0}, {"JPY", "日幣", 0.2}, {"EUR", "歐元", 35.0}};
  for (std::size_t row_count = 1; row_count <= all_rows.size(); ++row_count) {
    board->app().snapshot =
        RateSnapshot{std::vector<RateRow>(all_rows.begin(), all_rows.begin() + static_cast<long>(row_count)),
                     "2024-05-01 12:34:56"};
    board->run_frame();
    const std::vector<float> separators = horizontal_lines(ImGui::GetColorU32(ImGuiCol_Separator), 400.0f);
    ASSERT_EQ(separators.size(), row_count - 1) << row_count << " rows";
    for (std::size_t i = 0; i + 1 < row_count; ++i) {
      const std::vector<DrawnRun> above = board->find_runs(format_rate_label(all_rows[i].rate));
      const std::vector<DrawnRun> below =
          board->find_runs(all_rows[i + 1].name + "  " + all_rows[i + 1].code);
      ASSERT_EQ(above.size(), 1u);
      ASSERT_EQ(below.size(), 1u);
      EXPECT_GT(separators[i], above[0].bounds().Max.y) << row_count << " rows, separator " << i;
      EXPECT_LT(separators[i], below[0].bounds().Min.y) << row_count << " rows, separator " << i;
    }
  }
}

// Every text the program itself can show is drawn with real glyphs of the
// fonts, never the replacement glyph: through loading, the loaded board, a
// copy confirmation, an empty field's hint and a failure.
TEST_F(BoardFrame, OwnTextsNeverDrawTheReplacementGlyph) {
  start(/*hold_first_fetch=*/true);
  std::vector<std::string> seen;
  auto check_frame = [&](std::string_view moment, std::initializer_list<std::string_view> expected) {
    board->run_frame();
    for (const DrawnGlyph& glyph : board->drawn_glyphs()) {
      EXPECT_NE(glyph.code_point, static_cast<char32_t>(glyph.font->FallbackChar))
          << moment << ": a replacement glyph at x " << glyph.rect.Min.x << ", y " << glyph.rect.Min.y;
    }
    for (const std::string_view text : expected) {
      EXPECT_GE(count_runs(*board, text), 1u) << moment << ": " << text;
    }
  };

  check_frame("loading", {ui_text::app_name, ui_text::subtitle, "美元  USD", "日幣  JPY", "歐元  EUR",
                          ui_text::missing_rate, ui_text::arrow, ui_text::no_result, ui_text::copy,
                          ui_text::loading, ui_text::refresh});
  download.release();
  ASSERT_TRUE(board->run_until_idle());
  check_frame("loaded", {"NT$ 3,242", "更新時間：2024-05-01 12:34:56"});

  ASSERT_TRUE(board->click_widget({copy(0)}));
  check_frame("copied", {ui_text::copied});

  replace_amount(1, "");
  board->tap_key(ImGuiKey_Delete);
  ASSERT_EQ(board->app().amounts.at("JPY"), "");
  check_frame("empty field", {ui_text::amount_hint});

  download.answer(std::string("Currency,Rate,Cash,Spot\n"));
  ASSERT_TRUE(board->click_widget({refresh()}));
  ASSERT_TRUE(board->run_until_idle());
  check_frame("failed", {std::string(ui_text::failed_prefix) + std::string(ui_text::empty_sheet)});
}

// Tab walks the fields and buttons in reading order and wraps round; Shift+Tab
// walks back. A disabled button is skipped, and the result text is never a stop.
TEST_F(BoardFrame, TabWalksFieldsAndButtonsInReadingOrder) {
  struct Case {
    const char* state;
    bool loading;  // buttons disabled: no amount converts, a fetch runs
  };
  for (const Case& c : {Case{"loaded", false}, Case{"loading", true}}) {
    SCOPED_TRACE(c.state);
    board.reset();
    start(/*hold_first_fetch=*/c.loading);
    board->run_frame();
    const std::vector<ImGuiID> order =
        c.loading ? std::vector<ImGuiID>{field(0), field(1), field(2)}
                  : std::vector<ImGuiID>{field(0), copy(0), field(1), copy(1), field(2), copy(2), refresh()};
    for (std::size_t step = 0; step < order.size() + 1; ++step) {
      tab();
      const ImGuiID expected = order[step % order.size()];
      ASSERT_EQ(keyboard_focus(), expected) << "Tab " << step + 1;
      // A field reached by Tab takes the typing at once; a button is not pressed.
      EXPECT_EQ(ImGui::GetActiveID(),
                expected == field(0) || expected == field(1) || expected == field(2) ? expected : 0u);
    }
    EXPECT_TRUE(board->ctx.clipboard_requests.empty());
    for (std::size_t step = 0; step < order.size(); ++step) {
      tab(/*shift=*/true);
      ASSERT_EQ(keyboard_focus(), order[(2 * order.size() - 1 - step) % order.size()])
          << "Shift+Tab " << step + 1;
    }
  }
}

// Return, keypad Enter and Space press the button that has the keyboard focus.
TEST_F(BoardFrame, ReturnAndSpacePressTheFocusedButton) {
  start(false);
  struct Case {
    ImGuiKey key;
    int row;
    const char* copied;  // 100 at the row's rate
  };
  for (const Case& c : {Case{ImGuiKey_Enter, 0, "3242"}, Case{ImGuiKey_Space, 1, "21"},
                        Case{ImGuiKey_KeypadEnter, 2, "3512"}}) {
    ASSERT_TRUE(tab_to(copy(c.row)));
    board->ctx.clear_requests();
    board->tap_key(c.key);
    EXPECT_EQ(board->ctx.clipboard_requests, std::vector<std::string>{c.copied}) << c.copied;
  }

  ASSERT_EQ(download.started(), 1);
  download.hold();
  ASSERT_TRUE(tab_to(refresh()));
  const int copies = download.copies();
  board->tap_key(ImGuiKey_Enter);
  EXPECT_TRUE(board->app().loading());
  board->tap_key(ImGuiKey_Enter);
  board->tap_key(ImGuiKey_Space);
  EXPECT_EQ(download.copies() - copies, 1) << "one press, one fetch; the disabled button ignores the rest";
  EXPECT_TRUE(test_support::eventually([&] { return download.started() == 2; }));
}

// The control with the keyboard focus is framed by the toolkit's focus ring:
// the field's box (not the text field shifted inside it) and the buttons.
TEST_F(BoardFrame, KeyboardFocusShowsARingRoundTheControl) {
  start(false);
  const std::optional<ImRect> box_rect = board->find_widget({field(0), box(0)});
  const std::optional<ImRect> button_rect = board->find_widget({copy(0)});
  ASSERT_TRUE(box_rect && button_rect);
  for (const ImRect& control : {*box_rect, *button_rect}) {
    tab();
    ImRect ring(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
    const ImDrawData* data = ImGui::GetDrawData();
    for (int list = 0; list < data->CmdListsCount; ++list) {
      for (const ImDrawVert& vertex : data->CmdLists[list]->VtxBuffer) {
        if (vertex.col == ImGui::GetColorU32(ImGuiCol_NavCursor)) ring.Add(vertex.pos);
      }
    }
    ImRect expected = control;
    expected.Expand(4.0f);  // the ring's middle lies 4 units outside the control
    EXPECT_NEAR(ring.Min.x, expected.Min.x, 2.0f);
    EXPECT_NEAR(ring.Max.x, expected.Max.x, 2.0f);
    EXPECT_NEAR(ring.Min.y, expected.Min.y, 2.0f);
    EXPECT_NEAR(ring.Max.y, expected.Max.y, 2.0f);
  }
}

// Inside a field the caret keys move the caret or do nothing: the field keeps
// the focus and every character typed lands in it.
TEST_F(BoardFrame, CaretKeysKeepTheFocusInTheField) {
  start(false);
  replace_amount(1, "12");
  for (const ImGuiKey key : {ImGuiKey_UpArrow, ImGuiKey_DownArrow, ImGuiKey_LeftArrow, ImGuiKey_RightArrow,
                             ImGuiKey_Home, ImGuiKey_End}) {
    board->tap_key(key);
    ASSERT_EQ(ImGui::GetActiveID(), field(1)) << "after key " << key;
  }
  board->tap_key(ImGuiKey_Home);
  board->type_text("9");
  board->tap_key(ImGuiKey_DownArrow);
  board->type_text("0");
  board->tap_key(ImGuiKey_End);
  board->tap_key(ImGuiKey_UpArrow);
  board->type_text("3");
  // The toolkit's input queue spreads events that came together over
  // frames, so the last character may land a frame later.
  board->run_frame();
  board->run_frame();
  EXPECT_EQ(board->app().amounts.at("JPY"), "90123");
  EXPECT_EQ(ImGui::GetActiveID(), field(1));
}

// The window does not scroll: walking the keyboard focus down to a row that
// the window's bottom edge cuts leaves the board where it is.
TEST_F(BoardFrame, KeyboardWalkNeverScrollsTheWindow) {
  start(false);
  board->app().snapshot = numbered_rows(12);
  board->run_frame();
  for (int stop = 0; stop < 16; ++stop) {
    tab();
    EXPECT_EQ(board->board_window().Scroll.y, 0.0f) << "Tab " << stop + 1;
  }
  for (int step = 0; step < 16; ++step) {
    board->tap_key(ImGuiKey_DownArrow);
    EXPECT_EQ(board->board_window().Scroll.y, 0.0f) << "Down " << step + 1;
  }
}

// Ctrl+Tab and Ctrl+Shift+Tab open no window list and leave the focus alone.
TEST_F(BoardFrame, CtrlTabShowsNoWindowList) {
  start(false);
  tab();
  tab();
  ASSERT_EQ(keyboard_focus(), copy(0));
  ImGuiIO& io = ImGui::GetIO();
  for (const bool shift : {false, true}) {
    io.AddKeyEvent(ImGuiMod_Ctrl, true);
    io.AddKeyEvent(ImGuiMod_Shift, shift);
    board->run_frame();
    board->press_key(ImGuiKey_Tab);
    for (int frame = 0; frame < 30; ++frame) {  // half a second, past the list's delay
      board->run_frame();
      EXPECT_EQ(ImGui::GetCurrentContext()->NavWindowingTarget, nullptr);
      for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        if (window->Active) {
          EXPECT_EQ(window, &board->board_window()) << window->Name;
        }
      }
    }
    board->release_key(ImGuiKey_Tab);
    io.AddKeyEvent(ImGuiMod_Ctrl, false);
    io.AddKeyEvent(ImGuiMod_Shift, false);
    board->run_frame();
    EXPECT_EQ(keyboard_focus(), copy(0));
    EXPECT_EQ(count_runs(*board, "(Untitled)"), 0u);
  }
}

}  // namespace

TEST_F(BoardFrame, FocusedCopyButtonActivatesFromTheKeyboard) {
  start(false);
  ASSERT_TRUE(board->click_widget({field(0), box(0)}));
  board->tap_key(ImGuiKey_Escape);  // leaves the field; keyboard navigation goes on from it
  board->ctx.clear_requests();
  for (int step = 0; step < 6 && ImGui::GetCurrentContext()->NavId != copy(0); ++step) {
    board->tap_key(ImGuiKey_RightArrow);
  }
  ASSERT_EQ(ImGui::GetCurrentContext()->NavId, copy(0)) << "arrow keys never reached the copy button";

  board->tap_key(ImGuiKey_Space);
  board->run_frame();
  EXPECT_EQ(board->ctx.clipboard_requests, std::vector<std::string>{"3242"});  // 100 x 32.425
  ASSERT_TRUE(board->app().last_copy);
  EXPECT_EQ(board->app().last_copy->code, "USD");
}

// ---- The accessible picture the controls describe, and the requests they perform

namespace {

const AccessibleNode& node_of(HeadlessBoard& board, AccessibleId id) {
  const AccessibleNode* node = find_node(board.app().accessible_picture(), id);
  if (node == nullptr) throw std::runtime_error("no node " + std::to_string(id));
  return *node;
}

std::vector<AccessibleId> focused_ids(RateBoardApp& app) {
  std::vector<AccessibleId> ids;
  for (const AccessibleNode& node : app.accessible_picture().nodes) {
    if (node.states.focused) ids.push_back(node.id);
  }
  return ids;
}

void ask(HeadlessBoard& board, AccessibleRequest::Kind kind, AccessibleId id, std::string text = {}) {
  board.app().receive_accessible_requests({AccessibleRequest{kind, id, std::move(text)}});
}

constexpr AccessibleId part(std::uint32_t row, RowPart what) { return accessible_id_row_part(row, what); }

}  // namespace

TEST_F(BoardFrame, PictureNamesEveryControlWithItsRowInReadingOrder) {
  start(false);
  const AccessibleBoard& picture = board->app().accessible_picture();
  struct Expected {
    AccessibleId id;
    AccessibleRole role;
    std::string name;
    std::string text;
  };
  const std::vector<Expected> expected = {
      {accessible_id_window, AccessibleRole::window, "Tessavo", ""},
      {accessible_id_heading, AccessibleRole::heading, "Tessavo", "Tessavo"},
      {accessible_id_subtitle, AccessibleRole::label, std::string(ui_text::subtitle),
       std::string(ui_text::subtitle)},
      {part(0, RowPart::label), AccessibleRole::label, "美元 USD 匯率 32.4250", ""},
      {part(0, RowPart::amount), AccessibleRole::text_field, "美元 USD 金額", "100"},
      {part(0, RowPart::result), AccessibleRole::label, "美元 USD 換算結果 NT$ 3,242", "NT$ 3,242"},
      {part(0, RowPart::copy), AccessibleRole::button, "複製 美元 USD", ""},
      {part(1, RowPart::label), AccessibleRole::label, "日幣 JPY 匯率 0.2101", ""},
      {part(1, RowPart::amount), AccessibleRole::text_field, "日幣 JPY 金額", "100"},
      {part(1, RowPart::result), AccessibleRole::label, "日幣 JPY 換算結果 NT$ 21", "NT$ 21"},
      {part(1, RowPart::copy), AccessibleRole::button, "複製 日幣 JPY", ""},
      {part(2, RowPart::label), AccessibleRole::label, "歐元 EUR 匯率 35.1200", ""},
      {part(2, RowPart::amount), AccessibleRole::text_field, "歐元 EUR 金額", "100"},
      {part(2, RowPart::result), AccessibleRole::label, "歐元 EUR 換算結果 NT$ 3,512", "NT$ 3,512"},
      {part(2, RowPart::copy), AccessibleRole::button, "複製 歐元 EUR", ""},
      {accessible_id_status, AccessibleRole::status, "更新時間：2024-05-01 12:34:56",
       "更新時間：2024-05-01 12:34:56"},
      {accessible_id_refresh, AccessibleRole::button, "重新整理", ""},
  };
  ASSERT_EQ(picture.nodes.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const AccessibleNode& node = picture.nodes[i];
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(node.id, expected[i].id);
    EXPECT_EQ(node.role, expected[i].role);
    EXPECT_EQ(node.name, expected[i].name);
    EXPECT_EQ(node.text, expected[i].text);
    EXPECT_EQ(node.parent, i == 0 ? 0u : accessible_id_window);
    const bool control = node.role == AccessibleRole::text_field || node.role == AccessibleRole::button;
    EXPECT_EQ(node.states.focusable, control);
    EXPECT_EQ(node.states.editable, node.role == AccessibleRole::text_field);
    EXPECT_TRUE(node.states.enabled);
    EXPECT_FALSE(node.states.invalid);
    EXPECT_FALSE(node.states.focused) << "nothing has the keyboard focus before the user moves it";
  }
  // Rectangles in window points, where the toolkit drew the controls: the
  // window is 620 x 360 points, and at twice the scale the same points.
  EXPECT_EQ(node_of(*board, accessible_id_window).bounds, (PointRect{0, 0, 620, 360}));
  const std::optional<ImRect> button = board->find_widget({copy(2)});
  ASSERT_TRUE(button);
  const PointRect described = node_of(*board, part(2, RowPart::copy)).bounds;
  EXPECT_NEAR(described.x + described.width / 2, button->GetCenter().x, 1.0f);
  EXPECT_NEAR(described.y + described.height / 2, button->GetCenter().y, 1.0f);
  const PointRect field_box = node_of(*board, part(0, RowPart::amount)).bounds;
  EXPECT_EQ(field_box.width, 120.0f);
  EXPECT_EQ(field_box.height, 28.0f);
}

TEST_F(BoardFrame, PictureStatesFollowTheBoard) {
  start(true);
  board->run_frame();
  // Loading, nothing to convert: copy buttons and refresh disabled.
  EXPECT_FALSE(node_of(*board, part(0, RowPart::copy)).states.enabled);
  EXPECT_FALSE(node_of(*board, accessible_id_refresh).states.enabled);
  EXPECT_EQ(node_of(*board, accessible_id_status).name, ui_text::loading);
  EXPECT_EQ(node_of(*board, part(0, RowPart::label)).name, "美元 USD 匯率 --");
  download.answer(DownloadError{"timed out"});
  download.release();
  ASSERT_TRUE(board->run_until_idle());
  const AccessibleNode& status = node_of(*board, accessible_id_status);
  EXPECT_EQ(status.name, "載入失敗：timed out");
  EXPECT_TRUE(status.states.invalid);
  EXPECT_TRUE(node_of(*board, accessible_id_refresh).states.enabled);

  // An amount the converter cannot read is invalid; an empty one is not.
  replace_amount(0, "abc");
  EXPECT_TRUE(node_of(*board, part(0, RowPart::amount)).states.invalid);
  ask(*board, AccessibleRequest::Kind::set_text, part(0, RowPart::amount), " ");
  board->run_frame();
  EXPECT_FALSE(node_of(*board, part(0, RowPart::amount)).states.invalid);

  // The keyboard focus: the field being edited, then where Tab puts the ring.
  ASSERT_TRUE(board->click_widget({field(1), box(1)}));
  EXPECT_EQ(focused_ids(board->app()), std::vector<AccessibleId>{part(1, RowPart::amount)});
  tab();
  board->run_frame();
  EXPECT_EQ(focused_ids(board->app()), std::vector<AccessibleId>{part(2, RowPart::amount)});
}

TEST_F(BoardFrame, PictureHoldsOnlyTheRowsDrawn) {
  start(false);
  board->app().snapshot = numbered_rows(20'000);
  board->run_frame();
  const AccessibleBoard& picture = board->app().accessible_picture();
  std::size_t rows = 0;
  for (const AccessibleNode& node : picture.nodes) {
    if (node.role == AccessibleRole::text_field) ++rows;
  }
  EXPECT_GE(rows, 3u);
  EXPECT_LT(rows, 12u) << "rows below the window are not described";
  EXPECT_EQ(picture.nodes.size(), 5 + 4 * rows);
  EXPECT_EQ(picture.nodes.back().id, accessible_id_refresh);
}

TEST_F(BoardFrame, ScreenReaderPressesActAsClicks) {
  start(false);
  board->ctx.clear_requests();
  ask(*board, AccessibleRequest::Kind::press, part(0, RowPart::copy));
  board->run_frame();
  EXPECT_EQ(board->ctx.clipboard_requests, std::vector<std::string>{"3242"});
  board->run_frame();
  EXPECT_EQ(node_of(*board, part(0, RowPart::copy)).name, "已複製 美元 USD");
  EXPECT_TRUE(requested(board->ctx, confirmation_request));

  // A disabled copy button does nothing, and a press not taken in its frame is dropped.
  ask(*board, AccessibleRequest::Kind::set_text, part(1, RowPart::amount), "");
  board->run_frame();
  ASSERT_FALSE(node_of(*board, part(1, RowPart::copy)).states.enabled);
  board->ctx.clear_requests();
  ask(*board, AccessibleRequest::Kind::press, part(1, RowPart::copy));
  ask(*board, AccessibleRequest::Kind::press, part(40, RowPart::copy));
  board->run_frame();
  board->run_frame();
  EXPECT_TRUE(board->ctx.clipboard_requests.empty());

  // Refresh starts one fetch; pressed again while it runs, nothing.
  download.hold();
  const int copies = download.copies();
  ask(*board, AccessibleRequest::Kind::press, accessible_id_refresh);
  board->run_frame();
  EXPECT_TRUE(board->app().loading());
  ask(*board, AccessibleRequest::Kind::press, accessible_id_refresh);
  board->run_frame();
  EXPECT_EQ(download.copies() - copies, 1);
  EXPECT_TRUE(test_support::eventually([&] { return download.started() == 2; }));
  download.release();
  ASSERT_TRUE(board->run_until_idle());
}

TEST_F(BoardFrame, ScreenReaderTextReplacesTheAmountEvenMidEdit) {
  start(false);
  ask(*board, AccessibleRequest::Kind::set_text, part(2, RowPart::amount), "2");
  board->run_frame();
  EXPECT_EQ(board->app().amounts.at("EUR"), "2");
  EXPECT_EQ(node_of(*board, part(2, RowPart::result)).name, "歐元 EUR 換算結果 NT$ 70");
  EXPECT_EQ(count_runs(*board, "NT$ 70"), 1u) << "the board draws the new result";

  // Typing into the field, then a reader's text: the field's own copy of the
  // text does not come back over it.
  ASSERT_TRUE(board->click_widget({field(0), box(0)}));
  board->type_text("5");
  board->run_frame();
  ASSERT_EQ(ImGui::GetActiveID(), field(0)) << "the field is being edited";
  ASSERT_NE(board->app().amounts.at("USD"), "100");
  ask(*board, AccessibleRequest::Kind::set_text, part(0, RowPart::amount), "3");
  for (int i = 0; i < 3; ++i) board->run_frame();
  EXPECT_EQ(board->app().amounts.at("USD"), "3");
  EXPECT_EQ(node_of(*board, part(0, RowPart::amount)).text, "3");
  // The edit goes on from the new text, the caret at its end.
  EXPECT_EQ(ImGui::GetActiveID(), field(0));
  board->type_text("9");
  board->run_frame();
  EXPECT_EQ(board->app().amounts.at("USD"), "39");
}

TEST_F(BoardFrame, ScreenReaderFocusMovesTheKeyboardFocus) {
  start(false);
  ask(*board, AccessibleRequest::Kind::focus, part(1, RowPart::copy));
  for (int i = 0; i < 3; ++i) board->run_frame();
  EXPECT_EQ(keyboard_focus(), copy(1));
  EXPECT_EQ(focused_ids(board->app()), std::vector<AccessibleId>{part(1, RowPart::copy)});
  // Space then presses it, as with a focus Tab gave.
  board->ctx.clear_requests();
  board->tap_key(ImGuiKey_Space);
  board->run_frame();
  EXPECT_EQ(board->ctx.clipboard_requests, std::vector<std::string>{"21"});

  // A field takes the focus for typing, its text selected as Tab leaves it.
  ask(*board, AccessibleRequest::Kind::focus, part(2, RowPart::amount));
  for (int i = 0; i < 3; ++i) board->run_frame();
  EXPECT_EQ(focused_ids(board->app()), std::vector<AccessibleId>{part(2, RowPart::amount)});
  board->type_text("7");
  board->run_frame();
  EXPECT_EQ(board->app().amounts.at("EUR"), "7");

  // A disabled button takes no focus, and the focus does not pass it on.
  ask(*board, AccessibleRequest::Kind::set_text, part(0, RowPart::amount), "");
  board->run_frame();
  ASSERT_FALSE(node_of(*board, part(0, RowPart::copy)).states.enabled);
  const ImGuiID before = keyboard_focus();
  ask(*board, AccessibleRequest::Kind::focus, part(0, RowPart::copy));
  for (int i = 0; i < 3; ++i) board->run_frame();
  EXPECT_EQ(keyboard_focus(), before);
}
