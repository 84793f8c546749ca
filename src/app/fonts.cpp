#include "app/fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <limits>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_internal.h>

#include "board/font_roles.h"
#include "core/frame_context.h"
#include "core/helper_thread.h"
#include "core/startup_trace.h"

namespace {

// --- FreeType's reading of a face ---------------------------------------------

// A FreeType library of the search's own, so that any thread can read, and
// the faces opened in it; each closed when it goes.
class FreeTypeLibrary {
 public:
  FreeTypeLibrary() {
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
  }
  ~FreeTypeLibrary() {
    if (library != nullptr) FT_Done_FreeType(library);
  }
  FreeTypeLibrary(const FreeTypeLibrary&) = delete;
  FreeTypeLibrary& operator=(const FreeTypeLibrary&) = delete;

  struct CloseFace {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
  };
  using Face = std::unique_ptr<FT_FaceRec, CloseFace>;

  // Face `index` of `bytes` with its Unicode map selected, as the toolkit's
  // loader opens it; null when FreeType refuses either, as it does junk,
  // truncated files and faces without a Unicode map.
  [[nodiscard]] Face open(std::span<const unsigned char> bytes, int index) const {
    if (library == nullptr || bytes.empty() ||
        bytes.size() > static_cast<std::size_t>(std::numeric_limits<FT_Long>::max())) {
      return nullptr;
    }
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), index, &face) != 0) {
      return nullptr;
    }
    Face opened(face);
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 || face->num_glyphs <= 0) return nullptr;
    return opened;
  }

 private:
  FT_Library library = nullptr;
};

// Whether every one of `code_points` maps to a glyph the face has.
bool maps_all(FT_Face face, std::span<const char32_t> code_points) {
  return std::all_of(code_points.begin(), code_points.end(), [face](char32_t c) {
    const FT_UInt glyph = FT_Get_Char_Index(face, c);
    return glyph != 0 && glyph < static_cast<FT_UInt>(face->num_glyphs);
  });
}

// Whether every one of `code_points` maps to a glyph whose outline loads: a
// file cut short can keep its character map and lose the glyphs it maps to.
bool draws_all(FT_Face face, std::span<const char32_t> code_points) {
  return maps_all(face, code_points) && std::all_of(code_points.begin(), code_points.end(), [face](char32_t c) {
           constexpr FT_Int32 outline_only = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;
           return FT_Load_Glyph(face, FT_Get_Char_Index(face, c), outline_only) == 0;
         });
}

// The toolkit's font size is a line height: its FreeType loader asks for the
// face's ascender-to-descender span to be that many pixels. A text size is an
// em, so each face is sized by its own span per em; for a Chinese font's tall
// lines that is about 1.45.
float line_height_per_em(FT_Face face) {
  if (face == nullptr) return 1.0f;
  const int span = face->ascender - face->descender;
  if (face->units_per_EM <= 0 || span <= 0) return 1.0f;
  return static_cast<float>(span) / static_cast<float>(face->units_per_EM);
}

// The first face of a font sets its line metrics, so a Chinese face without
// Latin (Droid Sans Fallback, say) would place the Latin glyphs it borrows on
// its own baseline: then the embedded Latin font leads and the Chinese face
// fills in.
bool has_latin(FT_Face face) {
  std::vector<char32_t> latin;
  for (char32_t c = U'A'; c <= U'Z'; ++c) latin.push_back(c);
  for (char32_t c = U'a'; c <= U'z'; ++c) latin.push_back(c);
  for (char32_t c = U'0'; c <= U'9'; ++c) latin.push_back(c);
  return maps_all(face, latin);
}

// Face `index` of `bytes` when it draws every one of `code_points`; null
// otherwise.
FreeTypeLibrary::Face face_drawing_all(const FreeTypeLibrary& freetype, const FontBytes& bytes, int index,
                                       std::span<const char32_t> code_points) {
  FreeTypeLibrary::Face face = freetype.open({bytes.data(), bytes.size()}, index);
  if (face != nullptr && !draws_all(face.get(), code_points)) face.reset();
  return face;
}

std::span<const unsigned char> embedded(const unsigned char* data, std::size_t size) { return {data, size}; }

// --- the atlas ------------------------------------------------------------------

// One face of font data and its line height per em.
struct Face {
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  int index = 0;
  float line_per_em = 1.0f;
};

// Adds `face` to the atlas, merged into the last font or as a new one. The
// toolkit would copy data it does not own (megabytes for a collection), so
// the data is handed over as owned, which skips the copy, and disowned at
// once, so the atlas never frees it: the font step keeps it alive.
void add_face(ImFontAtlas& atlas, const Face& face, bool merge, const char* name) {
  ImFontConfig config;
  config.FontDataOwnedByAtlas = true;
  config.FontNo = face.index;
  config.MergeMode = merge;
  // The size passed is the face's line height per em: the toolkit sizes a
  // merged face relative to the font's first, and the board scales a font
  // by its first face's value (board/font_roles.cpp).
  config.SizePixels = face.line_per_em;
  std::snprintf(config.Name, sizeof(config.Name), "%s", name);
  // The atlas only reads the data; the cast is for its non-const signature.
  if (atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(face.data), static_cast<int>(face.size),
                                 face.line_per_em, &config) != nullptr) {
    atlas.Sources.back().FontDataOwnedByAtlas = false;
  }
}

// The shared face loader: ImGui's FreeType loader, except that sources of
// the same bytes and face share one FreeType face. The Chinese font leads
// the proportional font and fills the monospace font's gaps; FreeType's
// state for a face of a large CJK collection is about 400 KB, which a second
// copy would hold for the whole run. Each source keeps its own sizes (one
// FT_Size per source and baked size), so sharing the face changes no glyph.
// Internal: ImFontLoader's callbacks are the toolkit's font loader
// interface; no public call shares a face between sources.

bool same_face(const ImFontConfig& a, const ImFontConfig& b) {
  return a.FontData == b.FontData && a.FontDataSize == b.FontDataSize && a.FontNo == b.FontNo &&
         a.FontLoaderFlags == b.FontLoaderFlags;
}

// Another of the atlas's sources that holds the face `source` holds.
const ImFontConfig* sharer_of(const ImFontAtlas& atlas, const ImFontConfig& source) {
  for (const ImFontConfig& other : atlas.Sources) {
    if (&other != &source && other.FontLoaderData != nullptr && same_face(other, source)) return &other;
  }
  return nullptr;
}

bool init_source(ImFontAtlas* atlas, ImFontConfig* source) {
  if (const ImFontConfig* other = sharer_of(*atlas, *source)) {
    source->FontLoaderData = other->FontLoaderData;
    return true;
  }
  return ImGuiFreeType::GetFontLoader()->FontSrcInit(atlas, source);
}

// The face goes with the last source that holds it: the atlas itself tells
// who else does.
void destroy_source(ImFontAtlas* atlas, ImFontConfig* source) {
  const ImFontConfig* other = sharer_of(*atlas, *source);
  if (other != nullptr && other->FontLoaderData == source->FontLoaderData) {
    source->FontLoaderData = nullptr;
    return;
  }
  ImGuiFreeType::GetFontLoader()->FontSrcDestroy(atlas, source);
}

std::unique_ptr<ImFontLoader> shared_face_loader() {
  auto loader = std::make_unique<ImFontLoader>(*ImGuiFreeType::GetFontLoader());
  loader->Name = "FreeType, shared faces";
  loader->FontSrcInit = init_source;
  loader->FontSrcDestroy = destroy_source;
  return loader;
}

}  // namespace

// --- the search -------------------------------------------------------------------

FontSearch default_font_search() {
  return FontSearch{
      .read_file = read_whole_file,
      .system_fallback = {},
  };
}

bool font_serves_board(const FontBytes& bytes, int face_index) {
  const FreeTypeLibrary freetype;
  return face_drawing_all(freetype, bytes, face_index, board_chinese_code_points()) != nullptr;
}

FontSearchOutcome prepare_fonts(const FontSearch& search) {
  const FreeTypeLibrary freetype;
  FontSearchOutcome outcome;
  outcome.metrics.latin_line_per_em =
      line_height_per_em(freetype.open(embedded(tessavo_latin_font, tessavo_latin_font_size), 0).get());
  outcome.metrics.mono_line_per_em =
      line_height_per_em(freetype.open(embedded(tessavo_mono_font, tessavo_mono_font_size), 0).get());
  // The face the check opens is the one measured: the check records what
  // the font step needs of the face it takes.
  const std::vector<char32_t> chinese = board_chinese_code_points();
  outcome.found = find_cjk_font(search, [&](const FontBytes& bytes, int face_index) {
    const FreeTypeLibrary::Face face = face_drawing_all(freetype, bytes, face_index, chinese);
    if (face == nullptr) return false;
    outcome.metrics.chinese_line_per_em = line_height_per_em(face.get());
    outcome.metrics.chinese_has_latin = has_latin(face.get());
    return true;
  });
  return outcome;
}

// --- the worker -------------------------------------------------------------------

FontPreparation::FontPreparation(FontSearch search) {
  std::promise<std::optional<FontSearchOutcome>> promise;
  std::future<std::optional<FontSearchOutcome>> future = promise.get_future();
  std::optional<std::thread> worker =
      start_helper_thread([promise = std::move(promise), search = std::move(search)]() mutable {
        // Failures stay on this thread as "nothing searched": the font step
        // then searches itself. A future that is gone lets the result drop
        // with the shared state.
        std::optional<FontSearchOutcome> outcome;
        try {
          outcome = prepare_fonts(search);
        } catch (...) {
          outcome.reset();
        }
        startup_mark("fonts_searched");
        promise.set_value(std::move(outcome));
      });
  // Without a thread the body was dropped unrun, and the future stays
  // unset: no worker.
  if (!worker) return;
  worker->detach();
  result = std::move(future);
}

FontPreparation::~FontPreparation() = default;

bool FontPreparation::over_within(std::chrono::nanoseconds limit) const {
  return result.valid() && result.wait_until(began + limit) == std::future_status::ready;
}

std::optional<FontSearchOutcome> FontPreparation::take() {
  if (!result.valid()) return std::nullopt;
  return result.get();
}

// --- the step ----------------------------------------------------------------------

namespace {

// How long after the background search began the first frame waits for it.
// Warm, the search takes about 5 ms and ends before the renderer has
// started, so a normal start adds its fonts once; the bound leaves ten
// times that for a loaded machine. Over thousands of fonts with a cold
// fontconfig cache the search takes seconds: then the first frame comes at
// most this much later than it would have, drawn with the embedded fonts
// (the Chinese texts as the replacement glyph), and the frame after the
// search ends adds the Chinese font, one repaint. Not waiting at all would
// often paint that picture first on a normal start too; waiting for the
// search would leave the window black, and deaf to a close, for as long as
// fontconfig takes.
constexpr std::chrono::milliseconds search_wait{50};
// How often frames look for the end of a search that outlasted the wait: a
// frame that draws the same picture is not painted, and the looking stops
// with the search.
constexpr std::chrono::milliseconds search_poll_interval{25};

}  // namespace

FontStep::FontStep(FontSearch font_search, std::unique_ptr<FontPreparation> started)
    : search(std::move(font_search)), preparation(std::move(started)), loader(shared_face_loader()) {
  if (preparation && !preparation->running()) preparation.reset();
}

FontStep::~FontStep() {
  // A context already gone took the fonts with it, while the loader was
  // still here.
  if (!fonts_added || ImGui::GetCurrentContext() == nullptr) return;
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  if (atlas.FontLoader != loader.get()) return;
  while (!atlas.Fonts.empty()) atlas.RemoveFont(atlas.Fonts.back());
  atlas.SetFontLoader(ImGuiFreeType::GetFontLoader());
}

void FontStep::add_fonts(FontSearchOutcome prepared) {
  chinese = std::move(prepared.found);
  const BoardFaceMetrics& metrics = prepared.metrics;

  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  // Fonts added before, the embedded ones while a search was awaited, go
  // first; the toolkit points its current font at the next one meanwhile.
  while (!atlas.Fonts.empty()) atlas.RemoveFont(atlas.Fonts.back());
  if (atlas.FontLoader != loader.get()) atlas.SetFontLoader(loader.get());
  const Face latin{tessavo_latin_font, tessavo_latin_font_size, 0, metrics.latin_line_per_em};
  const Face mono{tessavo_mono_font, tessavo_mono_font_size, 0, metrics.mono_line_per_em};
  // Within one font the first face that has a glyph provides it: the
  // Chinese font leads proportional text and only fills gaps in monospace.
  if (chinese) {
    const Face cjk{chinese->bytes.data(), chinese->bytes.size(), chinese->face_index,
                   metrics.chinese_line_per_em};
    if (metrics.chinese_has_latin) {
      add_face(atlas, cjk, false, "proportional");
      add_face(atlas, latin, true, "latin");
    } else {
      add_face(atlas, latin, false, "proportional");
      add_face(atlas, cjk, true, "cjk");
    }
    add_face(atlas, mono, false, "monospace");
    add_face(atlas, cjk, true, "cjk");
  } else {
    add_face(atlas, latin, false, "proportional");
    add_face(atlas, mono, false, "monospace");
  }
  fonts_added = true;
  startup_mark("atlas_installed");
}

void FontStep::take_late_search() {
  std::optional<FontSearchOutcome> searched = preparation->take();
  preparation.reset();
  if (!searched || !searched->found) return;
  add_fonts(std::move(*searched));
  // The proportional font may now be led by the Chinese face, whose line
  // height sizes every role anew.
  scale = 0.0f;
}

bool FontStep::prepare(FrameContext& ctx) {
  // The atlas is marked unbuilt whenever a frame rasterised glyphs, until the
  // next frame begins. Loading them read pages of the mapped Chinese font;
  // they stay in the page cache, from where the next load reads them again,
  // so the process need not keep them. (Before the fonts are added, the
  // pages the search read are about to be read again by FreeType.)
  if (fonts_added && chinese && !ImGui::GetIO().Fonts->TexIsBuilt) chinese->bytes.release_pages();
  bool changed = false;
  if (!fonts_added) {
    if (preparation && !preparation->over_within(search_wait)) {
      // The embedded faces' metrics come with the search; until then they
      // are read here, the Chinese font not being looked for.
      add_fonts(prepare_fonts(FontSearch{}));
    } else {
      std::optional<FontSearchOutcome> searched = preparation ? preparation->take() : std::nullopt;
      preparation.reset();
      add_fonts(searched ? std::move(*searched) : prepare_fonts(search));
    }
    changed = true;
  } else if (preparation && preparation->over()) {
    take_late_search();
    changed = true;
  }
  if (preparation) ctx.request_repaint_after(search_poll_interval);
  if (ctx.scale() != scale) {
    scale = ctx.scale();
    // The toolkit's sizes anew from its defaults at this scale, the theme's
    // colours and frame outline kept; text is rasterised again at the new
    // size rather than stretched.
    ImGuiStyle& style = ImGui::GetStyle();
    ImGuiStyle scaled;
    std::copy(std::begin(style.Colors), std::end(style.Colors), std::begin(scaled.Colors));
    scaled.FrameBorderSize = style.FrameBorderSize;
    scaled.ScaleAllSizes(scale);
    scaled.FontScaleDpi = scale;
    // Text outside any style, and the toolkit's interactive height, are the
    // body's: the default font at the body's size.
    scaled.FontSizeBase = font_size_for(FontRole::body);
    style = scaled;
    changed = true;
  }
  return changed;
}
