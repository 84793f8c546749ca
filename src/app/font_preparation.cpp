#include "app/font_preparation.h"

#include <utility>

#include "core/helper_thread.h"
#include "core/startup_trace.h"

FontSearchOutcome prepare_fonts(const FontSearch& search) {
  std::optional<FoundFont> found = find_cjk_font(search);
  const BoardFaceMetrics metrics = measure_board_faces(found);
  return FontSearchOutcome{std::move(found), metrics};
}

FontPreparation::FontPreparation(FontSearch search) {
  std::promise<std::optional<FontSearchOutcome>> promise;
  std::future<std::optional<FontSearchOutcome>> future = promise.get_future();
  std::optional<std::thread> worker =
      start_helper_thread([promise = std::move(promise), search = std::move(search)]() mutable {
        // Failures stay on this thread as "nothing searched": the font step
        // then searches itself. A future that is gone lets the result drop
        // with the shared state.
        std::optional<FontSearchOutcome> outcome;
        try {
          outcome = prepare_fonts(search);
        } catch (...) {
          outcome.reset();
        }
        startup_mark("fonts_searched");
        promise.set_value(std::move(outcome));
      });
  // Without a thread the body was dropped unrun, and the future stays
  // unset: no worker.
  if (!worker) return;
  worker->detach();
  result = std::move(future);
}

FontPreparation::~FontPreparation() = default;

bool FontPreparation::over_within(std::chrono::nanoseconds limit) const {
  return result.valid() && result.wait_until(began + limit) == std::future_status::ready;
}

std::optional<FontSearchOutcome> FontPreparation::take() {
  if (!result.valid()) return std::nullopt;
  return result.get();
}
