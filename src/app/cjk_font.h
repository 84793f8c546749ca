#pragma once
// The font step: the default set (embedded Latin fonts) with a Chinese font
// from the system first in the proportional family and last in the monospace
// family, baked at every size the board uses and only for the glyphs the
// program can show, plus whatever has been typed into the amount fields.
//
// What any font code here must keep, whatever the toolkit's version:
// - a file reaches the toolkit only after font_serves_board (core) took it,
//   since the toolkit's own failure paths for a bad font are not safe;
// - any face the search takes gives a working board: the Chinese face may
//   lack every Latin letter (Droid Sans Fallback), so each font is led by a
//   source that has glyphs for it, and the embedded fonts draw the Latin
//   that the Chinese face lacks. tests/app/font_step_test.cpp and the window
//   tests with such a face and with junk at a fixed path pin this.

#include <optional>
#include <set>

#include "core/font_candidates.h"

struct ImFontAtlas;

// The fixed paths read from disk, checked by the font library, then the
// platform's suggestion (none unless the shell sets one).
[[nodiscard]] FontSearch default_font_search();

// The fonts the board draws with. The Chinese font the search found is kept
// (its bytes, which the platform may map rather than copy) so that the atlas
// can be built again when typed characters need glyphs of it.
class BoardFonts {
 public:
  explicit BoardFonts(const FontSearch& search);

  // Builds every role into `atlas` at `raster_scale` pixels per point, the
  // amount field also with the `typed` code points. Returns whether the
  // Chinese font serves; a face the builder rejects is dropped for good.
  bool build(ImFontAtlas& atlas, float raster_scale, const std::set<char32_t>& typed = {});

  [[nodiscard]] bool has_chinese_font() const { return found.has_value(); }

 private:
  std::optional<FoundFont> found;
};

// Builds the font set into `atlas` at `raster_scale` pixels per point and
// returns whether a Chinese font was found. The atlas is built when it returns.
bool install_cjk_font(ImFontAtlas& atlas, const FontSearch& search, float raster_scale);
