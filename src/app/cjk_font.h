#pragma once
// The font step: the default set (embedded Latin fonts) with a Chinese font
// from the system first in the proportional family and last in the monospace
// family, baked at every size the board uses and only for the glyphs the
// program can show.

#include "core/font_candidates.h"

struct ImFontAtlas;

// The fixed paths read from disk, checked by the font library, then the
// platform's suggestion (none unless the shell sets one).
[[nodiscard]] FontSearch default_font_search();

// Builds the font set into `atlas` at `raster_scale` pixels per point and
// returns whether a Chinese font was found. The atlas is built when it returns.
bool install_cjk_font(ImFontAtlas& atlas, const FontSearch& search, float raster_scale);
