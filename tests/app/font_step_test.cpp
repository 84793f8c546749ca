// The font step against a real ImGui context (no OpenGL): which faces serve
// which family, at which sizes, and one whole headless frame. Which candidate
// the search picks is the search's own test; here the files are injected and
// FreeType's check is the real one.

#include "app/fonts.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/app_environment.h"
#include "app/rate_board_app.h"
#include "board/font_roles.h"
#include "core/ui_texts.h"
#include "core/unicode.h"
#include "support/fake_frame_context.h"

namespace {

const std::string noto_cjk_path = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
const std::string droid_fallback_path = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
constexpr int noto_traditional_face = 3;
constexpr ImWchar zai = 0x8F09;       // 載, in the program's texts
constexpr ImWchar dragon = 0x9F8D;    // 龍, in none of them
constexpr ImWchar shikaru = 0x20B9F;  // 𠮟, beyond the Basic Multilingual Plane

// Files as the search sees them: the listed ones read, everything else fails.
FontSearch search_over(std::map<std::string, FontBytes> files, std::optional<FontFileRef> fallback = {}) {
  FontSearch search = default_font_search();
  search.read_file = [files = std::move(files)](const std::string& path) -> std::optional<FontBytes> {
    const auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second;
  };
  search.system_fallback = [fallback] { return fallback; };
  return search;
}

std::optional<FontBytes> noto_bytes() {
  if (!std::filesystem::exists(noto_cjk_path)) return std::nullopt;
  return read_whole_file(noto_cjk_path);
}

FontSearch noto_search(const FontBytes& noto) {
  return search_over({{noto_cjk_path, noto}}, FontFileRef{noto_cjk_path, noto_traditional_face});
}

// Advances in ems of the fonts the tests know, from their design: an
// ideograph is one em wide, DejaVu Sans digits 1303/2048 and DejaVu Sans Mono
// characters 1233/2048 of an em.
constexpr float ideograph_em = 1.0f;
constexpr float latin_digit_em = 1303.0f / 2048.0f;
constexpr float mono_em = 1233.0f / 2048.0f;
// Glyph advances are whole pixels.
constexpr float advance_tolerance = 1.0f;

// An application with no network and a fetch in flight that the test
// controls, in a context of its own with a renderer that takes every texture.
class FontStepFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
    io.DisplaySize = ImVec2(620.0f, 360.0f);
    io.DeltaTime = 1.0f / 60.0f;
  }
  void TearDown() override {
    app.reset();
    ImGui::DestroyContext(context);
  }

  void start(FontSearch search) {
    AppEnvironment environment;
    environment.fetch.download = [] { return DownloadResult(DownloadError{"offline"}); };
    environment.fonts = std::move(search);
    app = std::make_unique<RateBoardApp>(std::move(environment));
    app->fetch_rx = pending_fetch.get_future();
  }

  // One frame: the font step, the board, and the textures taken.
  void run_frame() {
    app->prepare_frame(ctx);
    ImGui::NewFrame();
    app->update(ctx);
    ImGui::Render();
    for (ImTextureData* texture : ImGui::GetPlatformIO().Textures) {
      if (texture->Status == ImTextureStatus_WantCreate) texture->SetTexID(1);
      if (texture->Status == ImTextureStatus_WantDestroy) {
        // A back end that destroys a texture also forgets its id.
        texture->SetTexID(ImTextureID_Invalid);
        texture->SetStatus(ImTextureStatus_Destroyed);
      } else if (texture->Status != ImTextureStatus_OK && texture->Status != ImTextureStatus_Destroyed) {
        texture->SetStatus(ImTextureStatus_OK);
      }
    }
  }

  // The advance of `c` in the font of `role` at its size and the window's
  // scale; -1 when the font has no glyph for it.
  float advance(FontRole role, ImWchar c) {
    ImFontBaked* baked = font_for(role)->GetFontBaked(font_size_for(role) * ctx.scale());
    const ImFontGlyph* glyph = baked->FindGlyphNoFallback(c);
    return glyph != nullptr ? glyph->AdvanceX : -1.0f;
  }

  ImGuiContext* context = nullptr;
  std::promise<FetchOutcome> pending_fetch;  // keeps the board loading
  std::unique_ptr<RateBoardApp> app;
  FakeFrameContext ctx;
};

}  // namespace

TEST_F(FontStepFrame, WithoutAChineseFontTheEmbeddedFontsServeEveryRoleByTheirEm) {
  start(search_over({}));
  for (const float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(scale);
    ctx.test_scale = scale;
    run_frame();
    EXPECT_FALSE(app->fonts().has_chinese_font());
    for (const FontStyle& style : font_styles) {
      SCOPED_TRACE(static_cast<int>(style.role));
      const float em = style.points * scale;
      EXPECT_NEAR(advance(style.role, '0'), em * (style.monospace ? mono_em : latin_digit_em),
                  advance_tolerance)
          << "the text size is the em, not the line height";
      EXPECT_EQ(advance(style.role, 'i') == advance(style.role, 'M'), style.monospace);
      EXPECT_LT(advance(style.role, zai), 0.0f);
    }
  }
}

TEST_F(FontStepFrame, ChineseFontLeadsProportionalTextAndFillsMonospaceWithEveryCharacter) {
  const auto noto = noto_bytes();
  if (!noto) GTEST_SKIP() << noto_cjk_path << " is not installed";
  start(noto_search(*noto));
  run_frame();
  ASSERT_TRUE(app->fonts().has_chinese_font());
  for (const FontStyle& style : font_styles) {
    SCOPED_TRACE(static_cast<int>(style.role));
    // Both faces of a font share its em, whatever their line heights.
    const float em = style.points;
    for (const ImWchar c : {zai, dragon, shikaru}) {
      EXPECT_NEAR(advance(style.role, c), em * ideograph_em, advance_tolerance) << "U+" << std::hex << c;
    }
    if (style.monospace) {
      EXPECT_NEAR(advance(style.role, '0'), em * mono_em, advance_tolerance)
          << "monospace keeps its own digits";
    } else {
      EXPECT_GT(std::abs(advance(style.role, '0') - em * latin_digit_em), 0.2f)
          << "the Chinese font draws Latin too";
    }
  }
}

TEST_F(FontStepFrame, JunkOrUnfitFontsAtCandidatePathsAreSkippedAndTheBoardWorks) {
  const FontBytes junk(std::vector<unsigned char>(100, 0x5a));
  // A real font, but without a glyph of the board's Chinese texts.
  const FontBytes latin_only(
      std::vector<unsigned char>(tessavo_latin_font, tessavo_latin_font + tessavo_latin_font_size));
  const auto noto = noto_bytes();
  std::map<std::string, FontBytes> files{{std::string(cjk_font_paths[0]), junk},
                                         {std::string(cjk_font_paths[1]), latin_only}};
  if (noto) files.emplace(std::string(cjk_font_paths[2]), *noto);
  start(search_over(files));
  run_frame();
  run_frame();
  EXPECT_EQ(app->fonts().has_chinese_font(), noto.has_value());
  EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, 0);
  EXPECT_GT(advance(FontRole::body, '0'), 0.0f);
  if (noto) {
    EXPECT_NEAR(advance(FontRole::caption, zai), 11.0f, advance_tolerance);
  }
  // The context is destroyed in TearDown: a font the toolkit failed to load
  // would crash it there.
}

// A Chinese face without a single Latin letter, such as Droid Sans Fallback
// at simhei.ttf's path: every role must be a working font, its Latin from
// the embedded fonts and its Chinese from the face.
TEST_F(FontStepFrame, ChineseFontWithoutLatinGivesEveryRoleAWorkingFont) {
  const std::optional<FontBytes> droid = read_whole_file(droid_fallback_path);
  ASSERT_TRUE(droid) << droid_fallback_path << " is not installed (scripts/lib.sh lists its package)";
  start(search_over({{std::string(cjk_font_paths[3]), *droid}}));
  for (const float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(scale);
    ctx.test_scale = scale;
    run_frame();
    ASSERT_TRUE(app->fonts().has_chinese_font());
    for (const FontStyle& style : font_styles) {
      SCOPED_TRACE(static_cast<int>(style.role));
      const float em = style.points * scale;
      EXPECT_NEAR(advance(style.role, '0'), em * (style.monospace ? mono_em : latin_digit_em),
                  advance_tolerance)
          << "Latin from the embedded fonts";
      EXPECT_NEAR(advance(style.role, zai), em * ideograph_em, advance_tolerance);
    }
    EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, 0);
  }
}

TEST_F(FontStepFrame, HeadlessFrameCycleDrawsTheBoard) {
  start(search_over({}));
  ASSERT_TRUE(app->prepare_frame(ctx));
  EXPECT_TRUE(app->fonts_installed());
  EXPECT_FALSE(app->prepare_frame(ctx)) << "the font step runs once";
  EXPECT_EQ(ImGui::GetIO().Fonts->Fonts.Size, 2) << "one proportional and one monospace font";

  ImGui::NewFrame();
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  const int fonts_at_start = g.FontStack.Size;  // the frame's default font
  app->update(ctx);
  EXPECT_EQ(g.ColorStack.Size, 0) << "every pushed colour is popped";
  EXPECT_EQ(g.StyleVarStack.Size, 0) << "every pushed style var is popped";
  EXPECT_EQ(g.FontStack.Size, fonts_at_start) << "every pushed font is popped";
  EXPECT_EQ(g.CurrentWindowStack.Size, 1) << "only the implicit window stays open";
  ImGui::Render();

  const ImGuiWindow* board = ImGui::FindWindowByName("##board");
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->Pos.x, 0.0f);
  EXPECT_EQ(board->Pos.y, 0.0f);
  EXPECT_EQ(board->Size.x, 620.0f);
  EXPECT_EQ(board->Size.y, 360.0f);
  EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, 0);
  ASSERT_EQ(ctx.repaint_requests.size(), 1u) << "the pending fetch asks for the next poll";
  EXPECT_EQ(ctx.repaint_requests[0], std::chrono::milliseconds(100));
}

TEST_F(FontStepFrame, ScaleChangeResizesTheToolkitFromItsDefaults) {
  start(search_over({}));
  const ImGuiStyle defaults;
  for (const float scale : {1.0f, 2.0f, 1.5f, 1.0f}) {
    SCOPED_TRACE(scale);
    ctx.test_scale = scale;
    run_frame();
    EXPECT_FLOAT_EQ(ImGui::GetStyle().FontScaleDpi, scale);
    EXPECT_FLOAT_EQ(ImGui::GetStyle().FontSizeBase, font_size_for(FontRole::body))
        << "the default is the body";
    EXPECT_FLOAT_EQ(ImGui::GetStyle().ItemSpacing.x, std::trunc(defaults.ItemSpacing.x * scale));
  }
}

// Both fonts draw with the Chinese face; FreeType opens it once for both,
// and each font still gets its own glyphs at its own sizes.
TEST_F(FontStepFrame, TheChineseFaceIsOpenedOnceForBothFonts) {
  const auto noto = noto_bytes();
  if (!noto) GTEST_SKIP() << noto_cjk_path << " is not installed";
  start(noto_search(*noto));
  run_frame();
  const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  std::map<const void*, std::vector<void*>> faces;
  for (const ImFontConfig& source : atlas.Sources) faces[source.FontData].push_back(source.FontLoaderData);
  ASSERT_EQ(faces.size(), 3u) << "the Chinese face and the two embedded ones";
  ASSERT_TRUE(faces.contains(noto->data()));
  const std::vector<void*>& cjk = faces.at(noto->data());
  ASSERT_EQ(cjk.size(), 2u);
  EXPECT_NE(cjk[0], nullptr);
  EXPECT_EQ(cjk[0], cjk[1]);
  EXPECT_NEAR(advance(FontRole::caption, zai), 11.0f * ideograph_em, advance_tolerance);
  EXPECT_NEAR(advance(FontRole::result, zai), 15.0f * ideograph_em, advance_tolerance);
}

// The board measures a role without pushing it (board/font_roles.h): the
// size and widths must be the ones the pushed font gives, at any scale,
// including those whose sizes round.
TEST_F(FontStepFrame, MeasuringARoleGivesWhatPushingItGives) {
  const auto noto = noto_bytes();
  start(noto ? noto_search(*noto) : search_over({}));
  for (const float scale : {1.0f, 1.25f, 1.5f, 1.75f, 2.0f}) {
    SCOPED_TRACE(scale);
    ctx.test_scale = scale;
    run_frame();
    ImGui::NewFrame();
    ImGui::Begin("measured");
    for (const FontStyle& style : font_styles) {
      SCOPED_TRACE(static_cast<int>(style.role));
      for (const std::string_view text : {std::string_view(), std::string_view("0"),
                                          std::string_view("1,234.56"), ui_text::copy, ui_text::arrow}) {
        SCOPED_TRACE(text);
        const ImVec2 measured = text_size(style.role, text);
        push_font(style.role);
        const ImVec2 pushed = ImGui::CalcTextSize(text.data(), text.data() + text.size());
        EXPECT_EQ(font_pixels(style.role), ImGui::GetFontSize());
        ImGui::PopFont();
        EXPECT_EQ(measured.x, pushed.x);
        EXPECT_EQ(measured.y, pushed.y);
      }
    }
    ImGui::End();
    ImGui::Render();
  }
}

TEST(FontPreparation, SearchesInTheBackgroundAndHandsTheResultOverOnce) {
  const auto noto = noto_bytes();
  FontPreparation preparation(noto ? noto_search(*noto) : search_over({}));
  std::optional<FontSearchOutcome> outcome = preparation.take();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->found.has_value(), noto.has_value());
  if (outcome->found) {
    EXPECT_EQ(outcome->found->face_index, noto_traditional_face);
  }
  EXPECT_FALSE(preparation.take()) << "the result is taken once";
}

// A search that waits in its first read until the test lets it go on, as
// fontconfig does over thousands of fonts with a cold cache.
class HeldSearch {
 public:
  explicit HeldSearch(FontSearch inner) : search(std::move(inner)) {
    search.read_file = [read = std::move(search.read_file), go = go_on](const std::string& path) {
      go.wait();
      return read(path);
    };
  }
  ~HeldSearch() { release(); }
  HeldSearch(const HeldSearch&) = delete;
  HeldSearch& operator=(const HeldSearch&) = delete;

  void release() {
    if (!released) gate.set_value();
    released = true;
  }

  FontSearch search;

 private:
  std::promise<void> gate;
  std::shared_future<void> go_on = gate.get_future().share();
  bool released = false;
};

TEST(FontPreparation, NeitherWaitingBoundedNorGoingWaitsForTheSearch) {
  HeldSearch held(search_over({}));
  {
    const FontPreparation preparation(held.search);
    ASSERT_TRUE(preparation.running());
    EXPECT_FALSE(preparation.over_within(std::chrono::milliseconds(20)));
    EXPECT_FALSE(preparation.over());
    // Going while the search waits: the destructor returns, or the release
    // below is never reached.
  }
  held.release();
}

// Searches over the Chinese fonts the tests know, and over none. Droid Sans
// Fallback has no Latin letter.
struct KnownSearch {
  std::string name;
  std::optional<FontSearch> search;  // none when the font is not installed
  bool finds_chinese;
  bool chinese_has_latin;
};

std::vector<KnownSearch> known_searches() {
  const auto noto = noto_bytes();
  const auto droid = read_whole_file(droid_fallback_path);
  std::vector<KnownSearch> searches;
  searches.push_back({"no Chinese font", search_over({}), false, false});
  searches.push_back({"Noto Sans CJK", noto ? std::optional(noto_search(*noto)) : std::nullopt, true, true});
  searches.push_back(
      {"Droid Sans Fallback",
       droid ? std::optional(search_over({{std::string(cjk_font_paths[3]), *droid}})) : std::nullopt, true,
       false});
  return searches;
}

// FreeType over one face of the test's own, closed when it goes.
class TestFace {
 public:
  TestFace(const FontBytes& bytes, int index) {
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    EXPECT_EQ(FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), index, &face), 0);
  }
  ~TestFace() {
    if (face != nullptr) FT_Done_Face(face);
    FT_Done_FreeType(library);
  }
  TestFace(const TestFace&) = delete;
  TestFace& operator=(const TestFace&) = delete;

  // The ascender-to-descender span per em.
  [[nodiscard]] float line_height_per_em() const {
    return face == nullptr ? 0.0f
                           : static_cast<float>(face->ascender - face->descender) /
                                 static_cast<float>(face->units_per_EM);
  }
  [[nodiscard]] bool maps(char32_t c) const { return face != nullptr && FT_Get_Char_Index(face, c) != 0; }

 private:
  FT_Library library = nullptr;
  FT_Face face = nullptr;
};

float line_height_per_em_of(const FontBytes& bytes, int face) { return TestFace(bytes, face).line_height_per_em(); }

// The worker reads the faces so that the first frame need not: what it hands
// over must be what the faces say.
TEST(FontPreparation, HandsOverTheMetricsOfTheFacesItLeaves) {
  const FontBytes latin(
      std::vector<unsigned char>(tessavo_latin_font, tessavo_latin_font + tessavo_latin_font_size));
  const FontBytes mono(
      std::vector<unsigned char>(tessavo_mono_font, tessavo_mono_font + tessavo_mono_font_size));
  for (const KnownSearch& known : known_searches()) {
    SCOPED_TRACE(known.name);
    if (!known.search) {
      ADD_FAILURE() << "not installed (scripts/lib.sh lists its package)";
      continue;
    }
    FontPreparation preparation(*known.search);
    const std::optional<FontSearchOutcome> outcome = preparation.take();
    ASSERT_TRUE(outcome);
    const BoardFaceMetrics& metrics = outcome->metrics;
    EXPECT_FLOAT_EQ(metrics.latin_line_per_em, line_height_per_em_of(latin, 0));
    EXPECT_FLOAT_EQ(metrics.mono_line_per_em, line_height_per_em_of(mono, 0));
    EXPECT_NE(metrics.latin_line_per_em, 1.0f) << "DejaVu's lines are taller than its em";
    if (!known.finds_chinese) {
      EXPECT_FALSE(outcome->found);
      continue;
    }
    ASSERT_TRUE(outcome->found);
    const FoundFont& found = *outcome->found;
    EXPECT_FLOAT_EQ(metrics.chinese_line_per_em, line_height_per_em_of(found.bytes, found.face_index));
    EXPECT_NE(metrics.chinese_line_per_em, metrics.latin_line_per_em);
    EXPECT_EQ(metrics.chinese_has_latin, known.chinese_has_latin);
  }
}

// A face as the atlas holds it.
struct AddedFace {
  std::string name;
  ImU32 face = 0;
  bool merged = false;
  float size = 0.0f;
  int data_size = 0;
  friend bool operator==(const AddedFace&, const AddedFace&) = default;
  friend std::ostream& operator<<(std::ostream& out, const AddedFace& added) {
    return out << added.name << " face " << added.face << (added.merged ? " merged" : "") << " at "
               << added.size << " of " << added.data_size << " bytes";
  }
};

std::vector<AddedFace> faces_added(const FontSearch& search, bool searched_ahead) {
  ImGuiContext* context = ImGui::CreateContext();
  std::vector<AddedFace> added;
  {
    FontStep step(search, searched_ahead ? std::make_unique<FontPreparation>(search) : nullptr);
    FakeFrameContext ctx;
    // A loaded machine may keep the search beyond the first frame's wait.
    do {
      step.prepare(ctx);
    } while (step.awaiting_search());
    for (const ImFontConfig& source : ImGui::GetIO().Fonts->Sources) {
      added.push_back({source.Name, source.FontNo, source.MergeMode, source.SizePixels, source.FontDataSize});
    }
    // Before the step lets go of the bytes the atlas reads.
    ImGui::DestroyContext(context);
  }
  return added;
}

// The first frame reads the faces itself only when no worker did: either
// way the atlas gets the same faces in the same order, merges and sizes.
TEST(FontPreparation, TheFontStepAddsTheSameFacesWithOrWithoutIt) {
  for (const KnownSearch& known : known_searches()) {
    SCOPED_TRACE(known.name);
    if (!known.search) {
      ADD_FAILURE() << "not installed (scripts/lib.sh lists its package)";
      continue;
    }
    const std::vector<AddedFace> by_first_frame = faces_added(*known.search, false);
    EXPECT_EQ(by_first_frame.size(), known.finds_chinese ? 4u : 2u);
    EXPECT_EQ(faces_added(*known.search, true), by_first_frame);
  }
}

// A search that outlasts the first frame's wait: that frame gets the
// embedded fonts and looks again soon; the frame after the search ends gets
// the Chinese face, and then nothing looks again.
TEST_F(FontStepFrame, ASearchStillRunningGivesTheEmbeddedFontsUntilItEnds) {
  const std::optional<FontBytes> droid = read_whole_file(droid_fallback_path);
  ASSERT_TRUE(droid) << droid_fallback_path << " is not installed (scripts/lib.sh lists its package)";
  HeldSearch held(search_over({{std::string(cjk_font_paths[3]), *droid}}));
  AppEnvironment environment;
  environment.fetch.download = [] { return DownloadResult(DownloadError{"offline"}); };
  environment.fonts = held.search;
  environment.font_search_started = std::make_unique<FontPreparation>(held.search);
  app = std::make_unique<RateBoardApp>(std::move(environment));
  app->fetch_rx = pending_fetch.get_future();

  for (int frame = 0; frame < 2; ++frame) {
    ctx.clear_requests();
    run_frame();
    EXPECT_TRUE(app->fonts_installed());
    EXPECT_FALSE(app->fonts().has_chinese_font());
    EXPECT_TRUE(app->fonts().awaiting_search());
    EXPECT_EQ(ImGui::GetIO().Fonts->Sources.Size, 2) << "the embedded faces alone";
    EXPECT_LT(advance(FontRole::body, zai), 0.0f);
    EXPECT_NEAR(advance(FontRole::body, '0'), font_styles[0].points * latin_digit_em, advance_tolerance);
    ASSERT_TRUE(ctx.earliest_repaint());
    EXPECT_LT(*ctx.earliest_repaint(), std::chrono::milliseconds(100)) << "looks again soon";
  }

  held.release();
  for (int frame = 0; frame < 1000 && app->fonts().awaiting_search(); ++frame) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    run_frame();
  }
  ASSERT_TRUE(app->fonts().has_chinese_font());
  EXPECT_EQ(ImGui::GetIO().Fonts->Fonts.Size, 2) << "one proportional and one monospace font";
  EXPECT_EQ(ImGui::GetIO().Fonts->Sources.Size, 4);
  for (const FontStyle& style : font_styles) {
    SCOPED_TRACE(static_cast<int>(style.role));
    EXPECT_NEAR(advance(style.role, zai), style.points * ideograph_em, advance_tolerance);
  }
  ctx.clear_requests();
  run_frame();
  EXPECT_EQ(ctx.repaint_requests, std::vector<std::chrono::nanoseconds>{std::chrono::milliseconds(100)})
      << "only the pending fetch asks for frames now";
}

// The Chinese font is asked only for the board's East Asian characters; the
// rest of the texts' characters must then be the embedded fonts'.
TEST(FontServesBoard, EmbeddedLatinFontDrawsTheTextsOtherCharacters) {
  const FontBytes latin(
      std::vector<unsigned char>(tessavo_latin_font, tessavo_latin_font + tessavo_latin_font_size));
  const TestFace face(latin, 0);
  const std::vector<char32_t> chinese = board_chinese_code_points();
  for (const std::string_view text : all_ui_texts()) {
    std::size_t pos = 0;
    while (const std::optional<char32_t> c = next_code_point(text, pos)) {
      if (!std::binary_search(chinese.begin(), chinese.end(), *c)) {
        EXPECT_TRUE(face.maps(*c)) << "U+" << std::hex << static_cast<std::uint32_t>(*c);
      }
    }
  }
  EXPECT_FALSE(font_serves_board(latin, 0));
}

// FreeType's reading of real files: junk, cut and Latin fonts are passed
// over, a Chinese font without any Latin letter is taken, and a
// collection's faces are told apart by their index. A file cut short is
// judged by what it still draws: the board's glyphs must load.
TEST(FontServesBoard, TakesOnlyFacesThatMapTheBoardsChineseCharacters) {
  const auto installed = [](const std::string& path) {
    std::optional<FontBytes> bytes = read_whole_file(path);
    if (!bytes) ADD_FAILURE() << path << " is not installed (scripts/lib.sh lists its package)";
    return bytes.value_or(FontBytes{});
  };
  const FontBytes droid = installed(droid_fallback_path);
  const FontBytes dejavu = installed("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  const FontBytes noto = installed(noto_cjk_path);
  const auto cut = [](const FontBytes& bytes, std::size_t size) {
    return FontBytes(std::vector<unsigned char>(bytes.data(), bytes.data() + std::min(size, bytes.size())));
  };
  const struct {
    std::string name;
    FontBytes bytes;
    int face;
    bool serves;
  } cases[] = {
      {"Droid Sans Fallback", droid, 0, true},
      {"Noto Sans CJK, its Traditional Chinese face", noto, noto_traditional_face, true},
      {"Noto Sans CJK, a face past its last", noto, 100, false},
      {"DejaVu Sans, a Latin font", dejavu, 0, false},
      {"junk", FontBytes(std::vector<unsigned char>(4096, 0x5a)), 0, false},
      {"nothing", FontBytes{}, 0, false},
      {"Droid Sans Fallback's first 64 bytes", cut(droid, 64), 0, false},
      {"Droid Sans Fallback's first 4 KB", cut(droid, 4096), 0, false},
      {"Noto Sans CJK's first 90 %", cut(noto, noto.size() / 10 * 9), noto_traditional_face, false},
      {"Droid Sans Fallback without its last byte", cut(droid, droid.size() - 1), 0, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(font_serves_board(c.bytes, c.face), c.serves) << c.name;
  }
}

// The search takes the first candidate FreeType serves, past junk, a Latin
// font and a cut one at the earlier paths.
TEST(FontPreparation, SearchesPastFilesThatDoNotServe) {
  const std::optional<FontBytes> droid = read_whole_file(droid_fallback_path);
  const std::optional<FontBytes> dejavu = read_whole_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  ASSERT_TRUE(droid && dejavu) << "not installed (scripts/lib.sh lists their packages)";
  const FontSearch search = search_over({
      {std::string(cjk_font_paths[0]), FontBytes(std::vector<unsigned char>(4096, 0x5a))},
      {std::string(cjk_font_paths[1]), *dejavu},
      {std::string(cjk_font_paths[2]), FontBytes(std::vector<unsigned char>(dejavu->data(), dejavu->data() + 64))},
      {std::string(cjk_font_paths[3]), *droid},
  });
  const FontSearchOutcome outcome = prepare_fonts(search);
  ASSERT_TRUE(outcome.found);
  EXPECT_EQ(outcome.found->path, cjk_font_paths[3]);
  EXPECT_FALSE(outcome.metrics.chinese_has_latin);

  // A platform suggestion that names a Latin font is no Chinese font either.
  EXPECT_FALSE(prepare_fonts(search_over({{"/usr/share/fonts/dejavu.ttf", *dejavu}},
                                         FontFileRef{"/usr/share/fonts/dejavu.ttf", 0}))
                   .found);
}
