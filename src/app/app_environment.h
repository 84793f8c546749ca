#pragma once
// The outside world the application object reaches: where a fetch downloads
// from and reads the clock, and where the font step looks for fonts. Tests
// replace the parts; the controls never see this.

#include <memory>

#include "app/fonts.h"
#include "feed/fetch_worker.h"

struct AppEnvironment {
  FetchSource fetch;
  FontSearch fonts = default_font_search();
  // The same search already running in the background (app/fonts.h);
  // without it the first frame searches.
  std::unique_ptr<FontPreparation> font_search_started;

  // Starts `fonts` searching in the background, unless it already is.
  void start_font_search() {
    if (!font_search_started) font_search_started = std::make_unique<FontPreparation>(fonts);
  }
};
