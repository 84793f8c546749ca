// The font step against a real ImGui context and atlas (no OpenGL): which
// fonts end up in which family, at which sizes, and one whole headless frame.
// Which candidate the search picks is the search's own test; here the files
// are injected and FreeType's check is the real one.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/app_environment.h"
#include "app/cjk_font.h"
#include "app/font_preparation.h"
#include "app/rate_board_app.h"
#include "board/font_roles.h"
#include "core/font_face_check.h"
#include "core/unicode.h"
#include "feed/outcome_channel.h"
#include "support/fake_frame_context.h"

// The embedded Latin fonts, generated from the build settings.
extern const unsigned char tessavo_latin_font[];
extern const std::size_t tessavo_latin_font_size;
extern const unsigned char tessavo_mono_font[];
extern const std::size_t tessavo_mono_font_size;

namespace {

const std::string noto_cjk_path = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
const std::string droid_fallback_path = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
constexpr int noto_traditional_face = 3;
constexpr ImWchar zai = 0x8F09;     // 載, in the program's texts
constexpr ImWchar dragon = 0x9F8D;  // 龍, in none of them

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

// Advances in ems of the fonts the tests know, from their design: an
// ideograph is one em wide, DejaVu Sans digits 1303/2048 and DejaVu Sans Mono
// characters 1233/2048 of an em.
constexpr float ideograph_em = 1.0f;
constexpr float latin_digit_em = 1303.0f / 2048.0f;
constexpr float mono_em = 1233.0f / 2048.0f;
// Glyph advances are whole pixels.
constexpr float advance_tolerance = 1.0f;

float advance_of(const ImFont* font, ImWchar c) {
  const ImFontGlyph* glyph = font->FindGlyphNoFallback(c);
  return glyph != nullptr ? glyph->AdvanceX : -1.0f;
}

float advance_of(const ImFont* font, const char* text) {
  float sum = 0.0f;
  for (const char* p = text; *p != '\0'; ++p) {
    const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(*p));
    if (glyph == nullptr) return -1.0f;
    sum += glyph->AdvanceX;
  }
  return sum;
}

class FontStep : public ::testing::Test {
 protected:
  void SetUp() override {
    context = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
  }
  void TearDown() override { ImGui::DestroyContext(context); }

  ImFontAtlas& atlas() { return *ImGui::GetIO().Fonts; }
  const ImFont* font_of(FontRole role) { return atlas().Fonts[static_cast<int>(role)]; }

  ImGuiContext* context = nullptr;
};

}  // namespace

// The heading bakes only its own letters, so its em is read against the
// body's, which is the same face: the same letter, 20/13 as wide.
void expect_heading_em_follows_body(const ImFontAtlas& atlas) {
  const ImFont* heading = atlas.Fonts[static_cast<int>(FontRole::heading)];
  const ImFont* body = atlas.Fonts[static_cast<int>(FontRole::body)];
  const float ratio = font_styles[static_cast<int>(FontRole::heading)].points /
                      font_styles[static_cast<int>(FontRole::body)].points;
  EXPECT_NEAR(advance_of(heading, "Tessavo"), advance_of(body, "Tessavo") * ratio, 7.0f * advance_tolerance);
}

TEST_F(FontStep, WithoutAnyFontTheEmbeddedFontsServeEveryRole) {
  EXPECT_FALSE(install_cjk_font(atlas(), search_over({}), 2.0f));

  ASSERT_EQ(atlas().Fonts.Size, static_cast<int>(font_styles.size()));
  for (const FontStyle& style : font_styles) {
    SCOPED_TRACE(static_cast<int>(style.role));
    const ImFont* font = atlas().Fonts[static_cast<int>(style.role)];
    const float em = style.points * 2.0f;
    if (style.role != FontRole::heading) {
      EXPECT_NEAR(advance_of(font, '0'), em * (style.monospace ? mono_em : latin_digit_em), advance_tolerance)
          << "the text size is the em, not the line height";
    }
    EXPECT_EQ(font->FindGlyphNoFallback(zai), nullptr);
    if (style.only_glyphs.empty()) {
      EXPECT_NE(font->FindGlyphNoFallback('A'), nullptr);
      EXPECT_NE(font->FindGlyphNoFallback('9'), nullptr);
      // Monospace roles have one advance for every character.
      const bool same_width = advance_of(font, "i") == advance_of(font, "M");
      EXPECT_EQ(same_width, style.monospace);
    } else {
      // A role that draws few characters bakes those and the replacement.
      EXPECT_GT(advance_of(font, std::string(style.only_glyphs).c_str()), 0.0f);
      EXPECT_NE(font->FindGlyphNoFallback(0xFFFD), nullptr);
      EXPECT_EQ(font->FindGlyphNoFallback('A'), nullptr);
    }
  }
  expect_heading_em_follows_body(atlas());
  EXPECT_TRUE(atlas().IsBuilt());
  EXPECT_TRUE(atlas().ConfigData.empty()) << "no pointer into dropped font data may remain";
}

TEST_F(FontStep, ChineseFontLeadsProportionalTextAndFillsMonospace) {
  const auto noto = noto_bytes();
  if (!noto) GTEST_SKIP() << noto_cjk_path << " is not installed";

  for (const float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(scale);
    ImFontAtlas latin_only;
    ASSERT_FALSE(install_cjk_font(latin_only, search_over({}), scale));

    ASSERT_TRUE(install_cjk_font(
        atlas(), search_over({{noto_cjk_path, *noto}}, FontFileRef{noto_cjk_path, noto_traditional_face}),
        scale));
    ASSERT_EQ(atlas().Fonts.Size, static_cast<int>(font_styles.size()));
    for (const FontStyle& style : font_styles) {
      SCOPED_TRACE(static_cast<int>(style.role));
      const ImFont* font = atlas().Fonts[static_cast<int>(style.role)];
      const ImFont* embedded = latin_only.Fonts[static_cast<int>(style.role)];
      // Both faces of a role share its em, whatever their line heights.
      const float em = style.points * scale;
      if (style.monospace) {
        EXPECT_NEAR(advance_of(font, '0'), em * mono_em, advance_tolerance);
      }
      const char* latin = "0123456789";
      if (style.only_glyphs.empty()) {
        EXPECT_NEAR(advance_of(font, zai), em * ideograph_em, advance_tolerance);
        EXPECT_EQ(font->FindGlyphNoFallback(dragon), nullptr)
            << "only the program's own characters are baked";
        latin = "0123456789AMim";
      }
      if (style.role == FontRole::heading) continue;
      if (style.monospace) {
        EXPECT_EQ(advance_of(font, latin), advance_of(embedded, latin))
            << "monospace keeps its own Latin glyphs";
      } else {
        EXPECT_NE(advance_of(font, latin), advance_of(embedded, latin)) << "the Chinese font draws Latin too";
      }
    }
    expect_heading_em_follows_body(atlas());
    EXPECT_TRUE(atlas().ConfigData.empty());
  }
}

// A Chinese face without a single Latin letter, such as Droid Sans Fallback
// at simhei.ttf's path: the heading, which draws only "Tessavo", gets none of
// its glyphs, yet every role must be a working font, its Latin from the
// embedded fonts and its Chinese from the face.
TEST_F(FontStep, ChineseFontWithoutLatinGivesEveryRoleAWorkingFont) {
  const std::optional<FontBytes> droid = read_whole_file(droid_fallback_path);
  ASSERT_TRUE(droid) << droid_fallback_path << " is not installed (scripts/lib.sh lists its package)";
  ASSERT_EQ(read_unicode_cmap(std::span(droid->data(), droid->size()), 0).index(), 0u);

  for (const float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(scale);
    ImFontAtlas latin_only;
    ASSERT_FALSE(install_cjk_font(latin_only, search_over({}), scale));
    ASSERT_TRUE(install_cjk_font(atlas(), search_over({{std::string(cjk_font_paths[3]), *droid}}), scale));
    ASSERT_EQ(atlas().Fonts.Size, static_cast<int>(font_styles.size()));
    for (const FontStyle& style : font_styles) {
      SCOPED_TRACE(static_cast<int>(style.role));
      const ImFont* font = font_of(style.role);
      EXPECT_TRUE(font->IsLoaded()) << "set up by a face that has its glyphs";
      EXPECT_GT(font->FontSize, 0.0f);
      EXPECT_NE(font->FallbackGlyph, nullptr);
      const std::string latin = style.only_glyphs.empty() ? "0123456789AMim" : std::string(style.only_glyphs);
      EXPECT_EQ(advance_of(font, latin.c_str()),
                advance_of(latin_only.Fonts[static_cast<int>(style.role)], latin.c_str()))
          << "Latin from the embedded fonts";
      if (style.only_glyphs.empty()) {
        EXPECT_NEAR(advance_of(font, zai), style.points * scale * ideograph_em, advance_tolerance);
      }
    }
  }
  EXPECT_TRUE(atlas().IsBuilt());
  EXPECT_TRUE(atlas().ConfigData.empty());
}

// The search judges a font by its own reading of the character map; the
// builder asks FreeType. They must agree on every code point, or a face the
// search takes could still leave a font without glyphs.
TEST(FontFaceCheck, AgreesWithFreeTypeOnEveryCodePoint) {
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  const struct {
    std::string name;
    std::optional<FontBytes> bytes;
    int face;
  } fonts[] = {
      {"Noto Sans CJK face 0", read_whole_file(noto_cjk_path), 0},
      {"Noto Sans CJK face 3", read_whole_file(noto_cjk_path), noto_traditional_face},
      {"Droid Sans Fallback", read_whole_file(droid_fallback_path), 0},
      {"embedded Latin",
       FontBytes(
           std::vector<unsigned char>(tessavo_latin_font, tessavo_latin_font + tessavo_latin_font_size)),
       0},
      {"embedded mono",
       FontBytes(std::vector<unsigned char>(tessavo_mono_font, tessavo_mono_font + tessavo_mono_font_size)),
       0},
  };
  for (const auto& font : fonts) {
    SCOPED_TRACE(font.name);
    ASSERT_TRUE(font.bytes) << "not installed (scripts/lib.sh lists its package)";
    const auto cmap = read_unicode_cmap(std::span(font.bytes->data(), font.bytes->size()), font.face);
    ASSERT_TRUE(std::holds_alternative<UnicodeCmap>(cmap));
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Memory_Face(library, font.bytes->data(), static_cast<FT_Long>(font.bytes->size()),
                                 font.face, &face),
              0);
    ASSERT_EQ(FT_Select_Charmap(face, FT_ENCODING_UNICODE), 0);
    int differences = 0;
    for (char32_t c = 0; c <= 0x10FFFF && differences < 5; ++c) {
      const FT_UInt expected = FT_Get_Char_Index(face, c);
      const std::uint32_t glyph = std::get<UnicodeCmap>(cmap).glyph_of(c);
      if (glyph != expected) {
        ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(c) << ": " << glyph
                      << " against FreeType's " << expected;
        ++differences;
      }
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
}

// The Chinese font is asked only for the board's East Asian characters; the
// rest of the texts' characters must then be the embedded fonts'.
TEST(FontFaceCheck, EmbeddedLatinFontDrawsTheTextsOtherCharacters) {
  const std::span latin(tessavo_latin_font, tessavo_latin_font_size);
  const std::vector<char32_t> chinese = board_chinese_code_points();
  std::vector<char32_t> others;
  for (const std::string_view text : all_ui_texts()) {
    std::size_t pos = 0;
    while (const std::optional<char32_t> c = next_code_point(text, pos)) {
      if (!std::binary_search(chinese.begin(), chinese.end(), *c)) others.push_back(*c);
    }
  }
  EXPECT_TRUE(font_face_maps_all(latin, 0, others));
  EXPECT_FALSE(font_face_maps_all(latin, 0, chinese));
}

TEST_F(FontStep, UnreadableFontBytesAreSkippedForTheNextCandidate) {
  const auto noto = noto_bytes();
  if (!noto) GTEST_SKIP() << noto_cjk_path << " is not installed";

  const FontBytes junk(std::vector<unsigned char>(100, 0x5a));
  EXPECT_TRUE(install_cjk_font(
      atlas(), search_over({{std::string(cjk_font_paths[0]), junk}, {std::string(cjk_font_paths[1]), *noto}}),
      1.0f));
  EXPECT_NE(font_of(FontRole::caption)->FindGlyphNoFallback(zai), nullptr);
}

TEST_F(FontStep, FontTheBuilderRejectsFallsBackToTheEmbeddedSet) {
  FontSearch search =
      search_over({{std::string(cjk_font_paths[0]), FontBytes(std::vector<unsigned char>(100, 0x5a))}});
  search.is_usable = [](const FontBytes&, int) { return true; };
  EXPECT_FALSE(install_cjk_font(atlas(), search, 1.0f));
  ASSERT_EQ(atlas().Fonts.Size, static_cast<int>(font_styles.size()));
  EXPECT_NE(font_of(FontRole::caption)->FindGlyphNoFallback('A'), nullptr);
  EXPECT_TRUE(atlas().IsBuilt());
}

TEST_F(FontStep, HeadlessFrameCycleDrawsTheBoard) {
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(620.0f, 360.0f);
  io.DeltaTime = 1.0f / 60.0f;

  AppEnvironment environment;
  environment.fetch.download = [] { return DownloadResult(DownloadError{"offline"}); };
  environment.fonts = search_over({});
  RateBoardApp app(std::move(environment));
  // A fetch in flight that the test controls, so the frame is deterministic.
  auto channel = OutcomeChannel::make();
  app.fetch_rx = std::make_unique<OutcomeReceiver>(std::move(channel.receiver));

  FakeFrameContext ctx;
  ctx.pixel_density = 2.0f;
  ASSERT_TRUE(app.prepare_frame(ctx));
  EXPECT_TRUE(app.fonts_installed);
  EXPECT_FLOAT_EQ(io.FontGlobalScale, 0.5f);
  EXPECT_NEAR(advance_of(io.Fonts->Fonts[0], '0'), 26.0f * latin_digit_em, advance_tolerance)
      << "baked at framebuffer density";
  const ImFont* first_default = io.Fonts->Fonts[0];
  EXPECT_FALSE(app.prepare_frame(ctx)) << "the font step runs once";
  EXPECT_EQ(io.Fonts->Fonts[0], first_default);

  // What the shell does after the step: upload, then free the CPU copy.
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  ASSERT_NE(pixels, nullptr);
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1)));
  io.Fonts->ClearTexData();

  ImGui::NewFrame();
  app.update(ctx);
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  EXPECT_EQ(g.ColorStack.Size, 0) << "every pushed colour is popped";
  EXPECT_EQ(g.StyleVarStack.Size, 0) << "every pushed style var is popped";
  EXPECT_EQ(g.FontStack.Size, 0) << "every pushed font is popped";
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

namespace {

// The first frame of an application handed `prepared`, in a context that
// uses its atlas, on a window of `raster_scale` pixels per point: the
// advance of a digit in the default font, and whether the atlas was rebuilt.
struct FirstFrame {
  float digit_advance;
  int builds_of_default_font;
};

FirstFrame first_frame_with(PreparedFonts prepared, float raster_scale) {
  ImGuiContext* context = ImGui::CreateContext(prepared.atlas.get());
  // A mark a rebuild would not carry over into its new fonts.
  constexpr float mark = 0.5f;
  prepared.atlas->Fonts[0]->Scale = mark;
  AppEnvironment environment;
  environment.fetch.download = [] { return DownloadResult(DownloadError{"offline"}); };
  environment.fonts = search_over({});
  environment.prepared_fonts = std::move(prepared.fonts);
  environment.prepared_raster_scale = prepared.raster_scale;
  FirstFrame frame{};
  {
    RateBoardApp app(std::move(environment));
    FakeFrameContext ctx;
    ctx.scale = raster_scale;
    EXPECT_TRUE(app.prepare_frame(ctx)) << "the first frame installs a font set, and it is uploaded";
    const ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
    frame.digit_advance = advance_of(font, '0');
    frame.builds_of_default_font = font->Scale == mark ? 0 : 1;
  }
  ImGui::DestroyContext(context);
  return frame;
}

TEST(FontPreparation, BakesAtTheReportedScaleForTheFirstFrameToInstall) {
  for (const float window_scale : {2.0f, 1.0f}) {
    SCOPED_TRACE(window_scale);
    FontPreparation preparation(search_over({}));
    preparation.set_raster_scale(2.0f);
    std::optional<PreparedFonts> prepared = preparation.take();
    ASSERT_TRUE(prepared);
    EXPECT_FALSE(preparation.take()) << "the result is taken once";
    ASSERT_TRUE(prepared->atlas && prepared->fonts);
    EXPECT_TRUE(prepared->atlas->IsBuilt());
    EXPECT_EQ(prepared->atlas->Fonts.Size, static_cast<int>(font_styles.size()));
    EXPECT_FLOAT_EQ(prepared->raster_scale, 2.0f);

    // On a window of the scale prepared for the atlas is used as it is;
    // otherwise it is baked again at the window's scale.
    const FirstFrame frame = first_frame_with(std::move(*prepared), window_scale);
    EXPECT_EQ(frame.builds_of_default_font, window_scale == 2.0f ? 0 : 1);
    EXPECT_NEAR(frame.digit_advance, 13.0f * window_scale * latin_digit_em, advance_tolerance);
  }
}

TEST(FontPreparation, WithoutAScaleTheWorkerEndsWithNothing) {
  {
    FontPreparation preparation(search_over({}));
    EXPECT_FALSE(preparation.take());
  }
  // Never asked at all, as when the window system does not start: the
  // destructor lets the worker go instead of waiting for a scale forever.
  const FontPreparation unused(search_over({}));
}

}  // namespace
