#pragma once
// The font search started as soon as the window exists, on a thread of its
// own, so that fontconfig, mapping the Chinese font and checking it overlap
// the renderer's start; the font step (app/font_step.h) takes the result.
// The worker also reads the metrics the font step needs of the faces, so
// that no frame opens them only to read it. The hand-off is a one-shot
// promise and future; nothing is locked.
//
// The search can take seconds (fontconfig building its cache over thousands
// of fonts), so nothing waits for it without a bound: the thread is detached,
// and a search still running when the program ends is dropped with it.

#include <chrono>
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
