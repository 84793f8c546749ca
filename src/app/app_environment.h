#pragma once
// The outside world the application object reaches: where a fetch downloads
// from and reads the clock, and where the font step looks for fonts. Tests
// replace the parts; the controls never see this.

#include <memory>

#include "app/cjk_font.h"
#include "feed/fetch_worker.h"

struct AppEnvironment {
  FetchSource fetch;
  FontSearch fonts = default_font_search();
  // Fonts already baked into the toolkit's atlas at `prepared_raster_scale`
  // pixels per point (font_preparation.h); without them the first frame
  // searches and bakes.
  std::unique_ptr<BoardFonts> prepared_fonts;
  float prepared_raster_scale = 0.0f;
};
