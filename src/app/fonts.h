#pragma once
// The board's fonts: two of them, proportional and monospace, added to the
// toolkit once and drawn at the window's scale. The proportional font is the
// system's Chinese font with the embedded Latin font filling its gaps; the
// monospace font is the embedded monospace font with the Chinese font
// filling its gaps. The toolkit rasterises glyphs when a frame first draws
// them, at whatever size and scale, so nothing is baked up front and no
// character is out of reach.
//
// Which file to try is the candidates' business (core/font_candidates.h),
// what the platform suggests the system lookup's (shell/system_font.h). This
// unit asks FreeType whether a candidate serves the board, reads what it
// must know of each face, and does both on a worker of its own, so that the
// first frame opens no face only to learn about it.
//
// A text style asks for a size in points of the em (board/font_roles.h); the
// toolkit's font size is a line height, so each face is sized by its own
// line height per em.
//
// What any font code here must keep, whatever the toolkit's version:
// - a file reaches the toolkit only after FreeType opened the face, selected
//   its Unicode map and found the board's Chinese characters in it, since
//   the toolkit's own failure paths for a bad font are not safe;
// - any face the search takes gives a working board: the Chinese face may
//   lack every Latin letter (Droid Sans Fallback), so a font is led by a face
//   that has its Latin, and the embedded fonts draw the Latin that the
//   Chinese face lacks. tests/app/font_step_test.cpp and the window tests
//   with such a face and with junk at a fixed path pin this.

#include <chrono>
#include <cstddef>
#include <future>
#include <memory>
#include <optional>

#include "core/font_candidates.h"

class FrameContext;
struct ImFontLoader;

// The embedded Latin fonts, generated from the build settings.
extern const unsigned char tessavo_latin_font[];
extern const std::size_t tessavo_latin_font_size;
extern const unsigned char tessavo_mono_font[];
extern const std::size_t tessavo_mono_font_size;

// The fixed paths read from disk, then the platform's suggestion (none
// unless the shell sets one).
[[nodiscard]] FontSearch default_font_search();

// Whether face `face_index` of `bytes` serves the board, as FreeType reads it.
[[nodiscard]] bool font_serves_board(const FontBytes& bytes, int face_index);

// What the font step needs of the embedded Latin and monospace faces and of
// the Chinese face found, if any: each face's ascender-to-descender span per
// em, and whether the Chinese face has the Latin letters and digits.
struct BoardFaceMetrics {
  float latin_line_per_em = 1.0f;
  float mono_line_per_em = 1.0f;
  float chinese_line_per_em = 1.0f;
  bool chinese_has_latin = false;
};

struct FontSearchOutcome {
  std::optional<FoundFont> found;  // none when no candidate served
  BoardFaceMetrics metrics;        // of the embedded faces and `found`
};

// The search and the reading of the faces it leaves the font step with, each
// face opened once: the worker's job, and the first frame's when there was
// no worker.
[[nodiscard]] FontSearchOutcome prepare_fonts(const FontSearch& search);

// The search on a thread of its own, started as soon as the window exists,
// so that fontconfig, mapping the Chinese font and checking it overlap the
// renderer's start. The hand-off is a one-shot promise and future; nothing
// is locked. The search can take seconds (fontconfig building its cache
// over thousands of fonts), so nothing waits for it without a bound: the
// thread is detached, and a search still running when the program ends is
// dropped with it.
class FontPreparation {
 public:
  // Starts the worker, which searches at once.
  explicit FontPreparation(FontSearch search);
  // Never waits for the worker.
  ~FontPreparation();
  FontPreparation(const FontPreparation&) = delete;
  FontPreparation& operator=(const FontPreparation&) = delete;

  // Whether a worker searches: false when no thread could be started.
  [[nodiscard]] bool running() const { return result.valid(); }

  // Waits until the search is over or `limit` after it began, whichever
  // comes first; true when it is over.
  [[nodiscard]] bool over_within(std::chrono::nanoseconds limit) const;
  [[nodiscard]] bool over() const { return over_within(std::chrono::nanoseconds(0)); }

  // Takes the result once the search is over, waiting for it if need be;
  // none when no thread could be started or the search failed, and on
  // every later call.
  [[nodiscard]] std::optional<FontSearchOutcome> take();

 private:
  std::future<std::optional<FontSearchOutcome>> result;
  std::chrono::steady_clock::time_point began = std::chrono::steady_clock::now();
};

// The fonts in the toolkit's atlas, from the first frame to the step's end,
// when it takes them out again: the atlas reads the Chinese font's bytes and
// calls the step's face loader for as long as it has them.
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
  [[nodiscard]] bool has_chinese_font() const { return chinese.has_value(); }
  // A background search is still awaited; the fonts are the embedded ones.
  [[nodiscard]] bool awaiting_search() const { return fonts_added && preparation != nullptr; }

 private:
  void add_fonts(FontSearchOutcome prepared);
  void take_late_search();

  FontSearch search;
  std::unique_ptr<FontPreparation> preparation;
  // ImGui's FreeType loader, except that sources of one face share it.
  std::unique_ptr<ImFontLoader> loader;
  // The Chinese font's bytes, which the toolkit reads in place for as long
  // as it draws with them.
  std::optional<FoundFont> chinese;
  bool fonts_added = false;
  float scale = 0.0f;  // the scale the toolkit's sizes are at; 0 before the first frame
};
