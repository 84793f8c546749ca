#include "app/font_step.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <utility>

#include <imgui.h>

#include "app/embedded_fonts.h"
#include "app/face_metrics.h"
#include "app/font_preparation.h"
#include "app/shared_face_loader.h"
#include "board/font_roles.h"
#include "core/frame_context.h"
#include "core/startup_trace.h"

namespace {

// One face of font data and its line height per em.
struct Face {
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  int index = 0;
  float line_per_em = 1.0f;
};

// A face the toolkit can draw the board with: the search's own reading of
// the file finds the board's Chinese characters in its Unicode map (Latin
// comes from the embedded fonts), then FreeType must open the face and
// select that map, as the toolkit's loader will. A face that failed inside
// the toolkit would leave it unable to shut down cleanly, so nothing
// doubtful is handed over.
bool font_face_is_usable(const FontBytes& bytes, int face_index) {
  if (!font_serves_board(bytes, face_index)) return false;
  const OpenFace open(bytes.data(), bytes.size(), face_index);
  const FT_Face face = open.get();
  return face != nullptr && face->num_glyphs > 0 && FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0;
}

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

}  // namespace

FontSearch default_font_search() {
  return FontSearch{
      .read_file = read_whole_file,
      .is_usable = font_face_is_usable,
      .system_fallback = {},
  };
}

FontStep::FontStep(FontSearch font_search, std::unique_ptr<FontPreparation> started)
    : search(std::move(font_search)), preparation(std::move(started)) {}

FontStep::~FontStep() = default;

void FontStep::add_fonts() {
  std::optional<FontSearchOutcome> searched = preparation ? preparation->take() : std::nullopt;
  preparation.reset();
  FontSearchOutcome prepared = searched ? std::move(*searched) : prepare_fonts(search);
  chinese = std::move(prepared.found);
  const BoardFaceMetrics& metrics = prepared.metrics;

  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  atlas.SetFontLoader(shared_face_loader());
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

bool FontStep::prepare(const FrameContext& ctx) {
  // The atlas is marked unbuilt whenever a frame rasterised glyphs, until the
  // next frame begins. Loading them read pages of the mapped Chinese font;
  // they stay in the page cache, from where the next load reads them again,
  // so the process need not keep them. (Before the fonts are added, the
  // pages the search read are about to be read again by FreeType.)
  if (fonts_added && chinese && !ImGui::GetIO().Fonts->TexIsBuilt) chinese->bytes.release_pages();
  bool changed = false;
  if (!fonts_added) {
    add_fonts();
    changed = true;
  }
  const float scale = ctx.scale();
  if (scale != applied_scale) {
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
    applied_scale = scale;
    changed = true;
  }
  return changed;
}
