#pragma once
// The outside world the application object reaches: where a fetch downloads
// from and reads the clock, and where the font step looks for fonts. Tests
// replace the parts; the controls never see this.

#include "app/cjk_font.h"
#include "feed/fetch_worker.h"

struct AppEnvironment {
  FetchSource fetch;
  FontSearch fonts = default_font_search();
};
