#include "app/font_preparation.h"

#include <exception>
#include <utility>

FontSearchOutcome prepare_fonts(const FontSearch& search) {
  std::optional<FoundFont> found = find_cjk_font(search);
  const BoardFaceMetrics metrics = measure_board_faces(found);
  return FontSearchOutcome{std::move(found), metrics};
}

FontPreparation::FontPreparation(FontSearch search) {
  try {
    result =
        std::async(std::launch::async, [search = std::move(search)]() -> std::optional<FontSearchOutcome> {
          // Failures stay on this thread as "nothing searched": the first frame
          // then searches itself.
          try {
            return prepare_fonts(search);
          } catch (...) {
            return std::nullopt;
          }
        });
  } catch (const std::exception&) {
    // No thread to spare: the first frame searches itself.
  }
}

FontPreparation::~FontPreparation() = default;

std::optional<FontSearchOutcome> FontPreparation::take() {
  if (!result.valid()) return std::nullopt;
  return result.get();
}
