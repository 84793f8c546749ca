// The font step. Every text style of the board is baked as its own font at the
// framebuffer's density, with FreeType, and only for the code points the
// program can show: a few hundred glyphs bake in tens of milliseconds, where
// the full Chinese ranges would take seconds and a huge texture.

#include "app/cjk_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <optional>
#include <vector>

#include <imgui.h>
#include <imgui_freetype.h>

#include "board/font_roles.h"
#include "core/glyph_set.h"

// The embedded Latin fonts, generated from the build settings.
extern const unsigned char tessavo_latin_font[];
extern const std::size_t tessavo_latin_font_size;
extern const unsigned char tessavo_mono_font[];
extern const std::size_t tessavo_mono_font_size;

namespace {

bool font_face_is_usable(const FontBytes& bytes, int face_index) {
  // The atlas takes the size as an int.
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return false;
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

// The atlas copies font data it does not own into every font that uses it,
// which for a 20 MB collection at seven sizes means 140 MB of copies and most
// of the step's time. So the data is handed over as owned, which skips the
// copy, and disowned again at once, so the atlas never frees it: the caller
// keeps it alive until the atlas is built and its input cleared.
void add_font(ImFontAtlas& atlas, const FontSource& source, float pixels, bool merge, const ImWchar* ranges) {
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

// Every role in font_styles order, built; without `cjk`, the embedded fonts
// alone. Nothing in the atlas points at the font data or the ranges afterwards.
bool build_font_set(ImFontAtlas& atlas, const std::optional<FontSource>& cjk,
                    const std::vector<ImWchar>& ranges, float raster_scale) {
  const FontSource latin{tessavo_latin_font, tessavo_latin_font_size, 0, "latin"};
  const FontSource mono{tessavo_mono_font, tessavo_mono_font_size, 0, "mono"};
  atlas.Clear();
  atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  // Within one font the first source that has a glyph provides it: the
  // Chinese font leads proportional text and only fills gaps in monospace.
  for (const FontStyle& style : font_styles) {
    const float pixels = style.points * raster_scale;
    if (style.monospace) {
      add_font(atlas, mono, pixels, false, ranges.data());
      if (cjk) add_font(atlas, *cjk, pixels, true, ranges.data());
    } else if (cjk) {
      add_font(atlas, *cjk, pixels, false, ranges.data());
      add_font(atlas, latin, pixels, true, ranges.data());
    } else {
      add_font(atlas, latin, pixels, false, ranges.data());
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

bool install_cjk_font(ImFontAtlas& atlas, const FontSearch& search, float raster_scale) {
  // The bytes live until the atlas is built: it reads them in place.
  const std::optional<FoundFont> found = find_cjk_font(search);
  const std::vector<ImWchar> ranges = to_imgui_ranges(used_glyph_ranges());
  if (found) {
    const FontSource cjk{found->bytes.data(), found->bytes.size(), found->face_index, "cjk"};
    if (build_font_set(atlas, cjk, ranges, raster_scale)) return true;
    // A face FreeType opened but the builder could not use: the board still
    // needs its fonts, so fall back to the embedded ones.
  }
  build_font_set(atlas, std::nullopt, ranges, raster_scale);
  return false;
}
