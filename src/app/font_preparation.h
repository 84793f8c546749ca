#pragma once
// The font step's slow part started at the very top of main, on a thread of
// its own, so that it overlaps GLFW's start and the window's creation: the
// search for the Chinese font (fontconfig included), mapping it, and baking
// the atlas at the scale the window will have, which the shell reports as
// soon as GLFW knows the primary monitor's content scale. The first frame
// then only installs the result (RateBoardApp's prepare_frame).
//
// Dear ImGui 1.86 counts allocations on the current context without
// atomics, so the worker builds a standalone atlas and must be done before
// any context exists: take() is called just before the context is created,
// which then uses that atlas. The hand-offs are one-shots (std::promise and
// std::future); nothing is locked.

#include <future>
#include <memory>
#include <optional>

#include "app/cjk_font.h"

struct ImFontAtlas;

// An atlas built off the main thread, the fonts it was built from (kept for
// the rebuilds that typed characters need) and its pixels per point.
struct PreparedFonts {
  std::unique_ptr<ImFontAtlas> atlas;
  std::unique_ptr<BoardFonts> fonts;
  float raster_scale = 1.0f;

  PreparedFonts();
  PreparedFonts(PreparedFonts&&) noexcept;
  PreparedFonts& operator=(PreparedFonts&&) noexcept;
  ~PreparedFonts();
};

class FontPreparation {
 public:
  // Starts the worker; it searches at once and bakes when the scale is set.
  explicit FontPreparation(FontSearch search);
  // Without a scale (the window system never started) the worker ends
  // without baking; the destructor waits for it.
  ~FontPreparation();
  FontPreparation(const FontPreparation&) = delete;
  FontPreparation& operator=(const FontPreparation&) = delete;

  // The pixels per point to bake at. Only the first call counts.
  void set_raster_scale(float raster_scale);

  // Waits for the worker and takes its result once; none when it failed or
  // was never given a scale, and on every later call.
  [[nodiscard]] std::optional<PreparedFonts> take();

 private:
  // Declared first so it goes last: its destructor waits for the worker,
  // which the broken scale promise below has let go by then.
  std::future<std::optional<PreparedFonts>> result;
  std::promise<float> scale;
  bool scale_set = false;
};
