#include "app/font_preparation.h"

#include <exception>
#include <utility>

#include <imgui.h>

PreparedFonts::PreparedFonts() = default;
PreparedFonts::PreparedFonts(PreparedFonts&&) noexcept = default;
PreparedFonts& PreparedFonts::operator=(PreparedFonts&&) noexcept = default;
PreparedFonts::~PreparedFonts() = default;

namespace {

std::optional<PreparedFonts> prepare(const FontSearch& search, std::future<float> scale) {
  // Failures stay on this thread as "nothing prepared": the first frame then
  // does the whole font step itself.
  try {
    PreparedFonts prepared;
    prepared.fonts = std::make_unique<BoardFonts>(search);
    prepared.raster_scale = scale.get();
    prepared.atlas = std::make_unique<ImFontAtlas>();
    prepared.fonts->build(*prepared.atlas, prepared.raster_scale);
    return prepared;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

FontPreparation::FontPreparation(FontSearch search) {
  try {
    result = std::async(std::launch::async, [search = std::move(search), scale = scale.get_future()]() mutable {
      return prepare(search, std::move(scale));
    });
  } catch (const std::exception&) {
    // No thread to spare: the first frame does the font step itself.
  }
}

FontPreparation::~FontPreparation() = default;

void FontPreparation::set_raster_scale(float raster_scale) {
  if (scale_set) return;
  scale_set = true;
  scale.set_value(raster_scale);
}

std::optional<PreparedFonts> FontPreparation::take() {
  if (!result.valid()) return std::nullopt;
  if (!scale_set) {
    // Nothing to wait for: let the worker go without baking.
    scale = std::promise<float>();
    scale_set = true;
  }
  return result.get();
}
