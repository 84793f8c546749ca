#pragma once
// The font step: the board's two fonts, proportional and monospace, added to
// the toolkit once, and the scale they are drawn at, kept at the window's.
// The proportional font is the system's Chinese font with the embedded Latin
// font filling its gaps; the monospace font is the embedded monospace font
// with the Chinese font filling its gaps. The toolkit rasterises glyphs when
// a frame first draws them, at whatever size and scale, so nothing is baked
// up front and no character is out of reach.
//
// A text style asks for a size in points of the em (board/font_roles.h); the
// toolkit's font size is a line height, so each face is sized by its own
// line height per em.
//
// What any font code here must keep, whatever the toolkit's version:
// - a file reaches the toolkit only after font_serves_board (core) took it,
//   since the toolkit's own failure paths for a bad font are not safe;
// - any face the search takes gives a working board: the Chinese face may
//   lack every Latin letter (Droid Sans Fallback), so a font is led by a face
//   that has its Latin, and the embedded fonts draw the Latin that the
//   Chinese face lacks. tests/app/font_step_test.cpp and the window tests
//   with such a face and with junk at a fixed path pin this.

#include <memory>
#include <optional>

#include "app/font_preparation.h"
#include "core/font_candidates.h"

class FrameContext;

// The fixed paths read from disk, checked with FreeType, then the platform's
// suggestion (none unless the shell sets one).
[[nodiscard]] FontSearch default_font_search();

class FontStep {
 public:
  // Searches with `search` on the first frame, unless `started` already
  // searches in the background. A background search not over soon after
  // the first frame is due leaves that frame the embedded fonts alone; the
  // Chinese font is added on the frame after the search ends.
  FontStep(FontSearch search, std::unique_ptr<FontPreparation> started);
  ~FontStep();
  FontStep(const FontStep&) = delete;
  FontStep& operator=(const FontStep&) = delete;

  // Before each frame: the fonts on the first call and once a background
  // search ends, and the toolkit's sizes and font scale whenever the frame's
  // scale (core/frame_context.h) is not the one applied. While a search is
  // awaited it asks for a frame to look again.
  // Returns whether it changed anything.
  bool prepare(FrameContext& ctx);

  [[nodiscard]] bool installed() const { return fonts_added; }
  // A background search is still awaited; the fonts are the embedded ones.
  [[nodiscard]] bool awaiting_search() const { return fonts_added && preparation != nullptr; }
  [[nodiscard]] bool has_chinese_font() const { return chinese.has_value(); }
  [[nodiscard]] float scale() const { return applied_scale; }

 private:
  void add_fonts(FontSearchOutcome prepared);
  void take_late_search();

  FontSearch search;
  std::unique_ptr<FontPreparation> preparation;
  // The Chinese font's bytes, which the toolkit reads in place for as long
  // as it draws with them.
  std::optional<FoundFont> chinese;
  bool fonts_added = false;
  float applied_scale = 0.0f;
};
