// Arbitrary bytes as a font file through the font validator. Under the
// sanitizers no input may read outside the bytes; beyond that, a face that
// reads must answer only from the bytes it was given (the same bytes with
// more after them answer alike), map to glyphs the face has, keep format 4
// within the BMP, and agree with itself between glyph_of and maps_all.

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "core/font_face_check.h"
#include "fuzz_support.h"

using fuzz_support::check;

namespace {

// Code points worth asking about: the edges of each plane's interesting
// parts, and some taken from the input itself, so that mutations find the
// segments and groups they make.
std::vector<char32_t> probes(std::span<const unsigned char> bytes) {
  std::vector<char32_t> out{0,      'A',     0xFF,    0x100,    0x8F09,   0xFFFE,
                            0xFFFF, 0x10000, 0x20B9F, 0x10FFFF, 0x110000, 0xFFFFFFFF};
  for (std::size_t i = 0; i + 3 < bytes.size() && out.size() < 200; i += 7) {
    out.push_back(static_cast<char32_t>((bytes[i] << 8) | bytes[i + 1]));
    out.push_back(static_cast<char32_t>((bytes[i + 1] << 16) | (bytes[i + 2] << 8) | bytes[i + 3]));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the face, so that collections are explored too.
  const int face = data[0] % 4;
  const std::span<const unsigned char> file(data + 1, size - 1);
  const auto result = read_unicode_cmap(file, face);

  std::vector<unsigned char> longer(file.begin(), file.end());
  longer.resize(longer.size() + 64, 0xA5);
  const auto longer_result = read_unicode_cmap(std::span(longer.data(), longer.size()), face);

  const auto* cmap = std::get_if<UnicodeCmap>(&result);
  if (cmap == nullptr) return 0;
  const auto* longer_cmap = std::get_if<UnicodeCmap>(&longer_result);
  check(longer_cmap != nullptr, "more bytes after a readable font made it unreadable");
  check(cmap->format() == 4 || cmap->format() == 12, "a map of a format that is not read");
  check(longer_cmap->format() == cmap->format(), "more bytes after the font changed its map");

  const std::vector<char32_t> code_points = probes(file);
  bool all_mapped = true;
  for (const char32_t c : code_points) {
    const std::uint32_t glyph = cmap->glyph_of(c);
    check(glyph == longer_cmap->glyph_of(c), "more bytes after the font changed a glyph");
    check(glyph < cmap->glyph_count() || glyph == 0, "a glyph the face does not have");
    check(cmap->format() != 4 || c <= 0xFFFF || glyph == 0, "format 4 mapped beyond the BMP");
    all_mapped = all_mapped && glyph != 0;
  }
  check(cmap->maps_all(code_points) == all_mapped, "maps_all disagrees with glyph_of");
  check(font_face_maps_all(file, face, code_points) == all_mapped, "font_face_maps_all disagrees");
  return 0;
}
