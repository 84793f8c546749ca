// The font step. Every text style of the board is baked as its own font at the
// framebuffer's density, with FreeType, and only for the code points the
// program can show: a few hundred glyphs bake in tens of milliseconds, where
// the full Chinese ranges would take seconds and a huge texture.

#include "app/cjk_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <optional>
#include <vector>

#include <imgui.h>
#include <imgui_freetype.h>

#include "board/font_roles.h"
#include "core/glyph_set.h"
#include "core/startup_trace.h"

// The embedded Latin fonts, generated from the build settings.
extern const unsigned char tessavo_latin_font[];
extern const std::size_t tessavo_latin_font_size;
extern const unsigned char tessavo_mono_font[];
extern const std::size_t tessavo_mono_font_size;

namespace {

// The search's own check first: a font that maps the board's Chinese
// characters, read without trusting the file. Then FreeType must open the
// face, as the builder will.
bool font_face_is_usable(const FontBytes& bytes, int face_index) {
  // The atlas takes the size as an int.
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return false;
  if (!font_serves_board(bytes, face_index)) return false;
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return false;
  FT_Face face = nullptr;
  const bool opened = FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()),
                                         static_cast<FT_Long>(face_index), &face) == 0;
  const bool usable = opened && face->num_glyphs > 0;
  if (opened) FT_Done_Face(face);
  FT_Done_FreeType(library);
  return usable;
}

// The toolkit's ranges are 16-bit here; the program's texts stay within the BMP.
std::vector<ImWchar> to_imgui_ranges(const std::vector<char32_t>& ranges) {
  constexpr char32_t last_supported = std::numeric_limits<ImWchar>::max();
  std::vector<ImWchar> out;
  for (std::size_t i = 0; i + 1 < ranges.size() && ranges[i] != 0; i += 2) {
    if (ranges[i] > last_supported) continue;
    out.push_back(static_cast<ImWchar>(ranges[i]));
    out.push_back(static_cast<ImWchar>(std::min(ranges[i + 1], last_supported)));
  }
  out.push_back(0);
  return out;
}

// Font data the atlas reads in place while it builds.
struct FontSource {
  const void* data;
  std::size_t size;
  int face_index;
  const char* name;
};

// The toolkit's font size is a line height: its FreeType builder asks for the
// face's ascender-to-descender span (FT_SIZE_REQUEST_TYPE_REAL_DIM) to be that
// many pixels. A text size is an em, so each face is asked for its own span
// per em; for the Chinese font's tall lines that is about 1.45 em. 1 when the
// face's metrics cannot be read, which leaves the size as given.
float line_height_per_em(const FontSource& source) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return 1.0f;
  FT_Face face = nullptr;
  float ratio = 1.0f;
  if (FT_New_Memory_Face(library, static_cast<const FT_Byte*>(source.data), static_cast<FT_Long>(source.size),
                         static_cast<FT_Long>(source.face_index), &face) == 0) {
    const int span = face->ascender - face->descender;
    if (face->units_per_EM > 0 && span > 0)
      ratio = static_cast<float>(span) / static_cast<float>(face->units_per_EM);
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return ratio;
}

// A face sized so that its em is `em_pixels`. The builder rasterises at whole
// pixel heights, so the line height is rounded here and the font's size, which
// the layout uses, matches what is drawn.
struct SizedSource {
  FontSource source;
  float line_per_em;
  [[nodiscard]] float pixels_for_em(float em_pixels) const {
    return std::max(1.0f, std::round(em_pixels * line_per_em));
  }
};

// The atlas copies font data it does not own into every font that uses it,
// which for a 20 MB collection at seven sizes means 140 MB of copies and most
// of the step's time. So the data is handed over as owned, which skips the
// copy, and disowned again at once, so the atlas never frees it: the caller
// keeps it alive until the atlas is built and its input cleared.
void add_font(ImFontAtlas& atlas, const SizedSource& sized, float em_pixels, bool merge,
              const ImWchar* ranges) {
  const FontSource& source = sized.source;
  const float pixels = sized.pixels_for_em(em_pixels);
  ImFontConfig config;
  config.FontDataOwnedByAtlas = true;
  config.FontNo = source.face_index;
  config.MergeMode = merge;
  std::snprintf(config.Name, sizeof(config.Name), "%s %.0fpx", source.name, static_cast<double>(pixels));
  // The atlas only reads the data; the cast is for its non-const signature.
  atlas.AddFontFromMemoryTTF(const_cast<void*>(source.data), static_cast<int>(source.size), pixels, &config,
                             ranges);
  atlas.ConfigData.back().FontDataOwnedByAtlas = false;
}

// The glyphs of each role, in font_styles order: the program's texts, only
// the characters a role can show, or, for the amount field, also what was
// typed.
using FontRanges = std::array<std::vector<ImWchar>, font_styles.size()>;

FontRanges ranges_of_roles(const std::set<char32_t>& typed) {
  const std::vector<char32_t> own = used_glyph_ranges();
  FontRanges ranges;
  for (std::size_t i = 0; i < font_styles.size(); ++i) {
    const FontStyle& style = font_styles[i];
    ranges[i] = to_imgui_ranges(style.role == FontRole::amount_field ? with_code_points(own, typed)
                                : style.only_glyphs.empty()          ? own
                                                                     : glyph_ranges_of(style.only_glyphs));
  }
  return ranges;
}

// For each role, whether the builder will take at least one of its glyphs
// from the face. It asks FreeType's Unicode map, as here, and a font whose
// leading (unmerged) source yields no glyph is never set up: the merged
// sources then add glyphs to a font without its atlas, and the build crashes.
std::array<bool, font_styles.size()> roles_with_a_glyph_in(const FontSource& source,
                                                           const FontRanges& ranges) {
  std::array<bool, font_styles.size()> found{};
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return found;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(library, static_cast<const FT_Byte*>(source.data), static_cast<FT_Long>(source.size),
                         static_cast<FT_Long>(source.face_index), &face) == 0) {
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) {
      for (std::size_t role = 0; role < ranges.size(); ++role) {
        for (const ImWchar* range = ranges[role].data(); range[0] != 0 && range[1] != 0 && !found[role];
             range += 2) {
          for (unsigned c = range[0]; c <= range[1] && !found[role]; ++c) {
            found[role] = FT_Get_Char_Index(face, c) != 0;
          }
        }
      }
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return found;
}

// Every role in font_styles order, built; without `cjk`, the embedded fonts
// alone. Nothing in the atlas points at the font data or the ranges afterwards.
bool build_font_set(ImFontAtlas& atlas, const std::optional<FontSource>& cjk, const FontRanges& ranges,
                    float raster_scale) {
  const auto sized = [](const FontSource& source) { return SizedSource{source, line_height_per_em(source)}; };
  const SizedSource latin = sized({tessavo_latin_font, tessavo_latin_font_size, 0, "latin"});
  const SizedSource mono = sized({tessavo_mono_font, tessavo_mono_font_size, 0, "mono"});
  const std::optional<SizedSource> chinese = cjk ? std::optional(sized(*cjk)) : std::nullopt;
  const std::array<bool, font_styles.size()> chinese_has_glyphs =
      cjk ? roles_with_a_glyph_in(*cjk, ranges) : std::array<bool, font_styles.size()>{};
  atlas.Clear();
  atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  // Within one font the first source that has a glyph provides it: the
  // Chinese font leads proportional text and only fills gaps in monospace.
  // Every font must be led by a source with at least one of its glyphs (see
  // roles_with_a_glyph_in): the embedded fonts have all of theirs, while a
  // Chinese font may lack every Latin letter, and the heading draws nothing
  // else. There the embedded font leads, which draws the same glyphs, since
  // the Chinese font has none of them to give.
  for (const FontStyle& style : font_styles) {
    const float em = style.points * raster_scale;
    const auto role = static_cast<std::size_t>(style.role);
    const ImWchar* glyphs = ranges[role].data();
    if (style.monospace) {
      add_font(atlas, mono, em, false, glyphs);
      if (chinese) add_font(atlas, *chinese, em, true, glyphs);
    } else if (chinese && chinese_has_glyphs[role]) {
      add_font(atlas, *chinese, em, false, glyphs);
      add_font(atlas, latin, em, true, glyphs);
    } else {
      add_font(atlas, latin, em, false, glyphs);
    }
  }
  const bool built = atlas.Build();
  atlas.ClearInputData();
  return built;
}

}  // namespace

FontSearch default_font_search() {
  return FontSearch{
      .read_file = read_whole_file,
      .is_usable = font_face_is_usable,
      .system_fallback = {},
  };
}

BoardFonts::BoardFonts(const FontSearch& search) : found(find_cjk_font(search)) {}

bool BoardFonts::build(ImFontAtlas& atlas, float raster_scale, const std::set<char32_t>& typed) {
  const FontRanges ranges = ranges_of_roles(typed);
  if (found) {
    const FontSource cjk{found->bytes.data(), found->bytes.size(), found->face_index, "cjk"};
    const bool built = build_font_set(atlas, cjk, ranges, raster_scale);
    // Kept for the next build only; until then the bytes need no memory.
    found->bytes.release_pages();
    if (built) {
      startup_mark("atlas_ready");
      return true;
    }
    // A face FreeType opened but the builder could not use: the board still
    // needs its fonts, so fall back to the embedded ones.
    found.reset();
  }
  build_font_set(atlas, std::nullopt, ranges, raster_scale);
  startup_mark("atlas_ready");
  return false;
}

bool install_cjk_font(ImFontAtlas& atlas, const FontSearch& search, float raster_scale) {
  return BoardFonts(search).build(atlas, raster_scale);
}
