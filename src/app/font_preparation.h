#pragma once
// The font search started as soon as the window exists, on a thread of its
// own, so that fontconfig, mapping the Chinese font and checking it overlap
// the renderer's start; the first frame takes the result (the font step,
// app/font_step.h). The worker also reads the metrics the font
// step needs of the faces, so that the first frame opens none of them only
// to read it. The hand-off is a one-shot std::future; nothing is locked.

#include <future>
#include <optional>

#include "app/face_metrics.h"
#include "core/font_candidates.h"

struct FontSearchOutcome {
  std::optional<FoundFont> found;  // none when no candidate served
  BoardFaceMetrics metrics;        // of the embedded faces and `found`
};

// The search and the reading of the faces it leaves the font step with: the
// worker's job, and the first frame's when there was no worker.
[[nodiscard]] FontSearchOutcome prepare_fonts(const FontSearch& search);

class FontPreparation {
 public:
  // Starts the worker, which searches at once.
  explicit FontPreparation(FontSearch search);
  // Waits for a worker whose result was never taken.
  ~FontPreparation();
  FontPreparation(const FontPreparation&) = delete;
  FontPreparation& operator=(const FontPreparation&) = delete;

  // Waits for the worker and takes its result once; none when no thread
  // could be started or the search failed, and on every later call.
  [[nodiscard]] std::optional<FontSearchOutcome> take();

 private:
  std::future<std::optional<FontSearchOutcome>> result;
};
