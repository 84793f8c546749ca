#include "core/font_candidates.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <set>
#include <utility>

#include "core/ui_texts.h"
#include "core/unicode.h"

namespace {

// Ideographs and the punctuation and forms made for them.
bool is_east_asian(char32_t c) {
  constexpr std::pair<char32_t, char32_t> blocks[] = {
      {0x2E80, 0x9FFF},    // radicals, CJK punctuation, kana, bopomofo, ideographs
      {0xF900, 0xFAFF},    // compatibility ideographs
      {0xFE30, 0xFE4F},    // vertical forms
      {0xFF00, 0xFFEF},    // half-width and full-width forms
      {0x20000, 0x3FFFF},  // supplementary ideographs
  };
  return std::any_of(std::begin(blocks), std::end(blocks),
                     [c](const auto& block) { return c >= block.first && c <= block.second; });
}

}  // namespace

std::vector<char32_t> board_chinese_code_points() {
  std::set<char32_t> found;
  for (const std::string_view text : all_ui_texts()) {
    std::size_t pos = 0;
    while (const std::optional<char32_t> c = next_code_point(text, pos)) {
      if (is_east_asian(*c)) found.insert(*c);
    }
  }
  return {found.begin(), found.end()};
}

std::optional<FoundFont> find_cjk_font(const FontSearch& search, const FontFaceCheck& usable) {
  if (!search.read_file || !usable) return std::nullopt;

  // Files that were read but whose first face is unusable are kept, so that a
  // fallback naming one of them with another face does not read it again.
  std::vector<std::pair<std::string_view, FontBytes>> unusable_reads;
  for (const std::string_view path : cjk_font_paths) {
    std::optional<FontBytes> bytes = search.read_file(std::string(path));
    if (!bytes) continue;
    if (usable(*bytes, 0)) return FoundFont{std::string(path), 0, std::move(*bytes)};
    unusable_reads.emplace_back(path, std::move(*bytes));
  }

  if (!search.system_fallback) return std::nullopt;
  std::optional<FontFileRef> fallback = search.system_fallback();
  if (!fallback) return std::nullopt;

  std::optional<FontBytes> bytes;
  const bool is_fixed_path =
      std::find(cjk_font_paths.begin(), cjk_font_paths.end(), fallback->path) != cjk_font_paths.end();
  if (!is_fixed_path) {
    bytes = search.read_file(fallback->path);
  } else if (fallback->face_index != 0) {
    // Only another face of a file already read can still help.
    for (auto& [path, kept] : unusable_reads) {
      if (path == fallback->path) bytes = std::move(kept);
    }
  }
  if (!bytes || !usable(*bytes, fallback->face_index)) return std::nullopt;
  return FoundFont{std::move(fallback->path), fallback->face_index, std::move(*bytes)};
}

FontBytes::FontBytes(std::vector<unsigned char> bytes) {
  auto owned = std::make_shared<const std::vector<unsigned char>>(std::move(bytes));
  view = std::span<const unsigned char>(owned->data(), owned->size());
  keeper = std::move(owned);
}

std::optional<FontBytes> read_whole_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;

  std::vector<unsigned char> bytes;
  // The size is only a hint for one allocation (a directory reports nonsense
  // here, and the read below decides); a stream that cannot seek is no font.
  file.seekg(0, std::ios::end);
  const std::streamoff size_hint = file.tellg();
  file.seekg(0, std::ios::beg);
  if (!file) return std::nullopt;
  if (size_hint > 0 && size_hint < (std::streamoff{1} << 32))
    bytes.reserve(static_cast<std::size_t>(size_hint));

  char chunk[1 << 16];
  while (file) {
    file.read(chunk, sizeof chunk);
    bytes.insert(bytes.end(), chunk, chunk + file.gcount());
  }
  // A read error (a directory on Linux, an I/O failure) sets badbit; the end
  // of the file only sets eofbit and failbit.
  if (file.bad()) return std::nullopt;
  return bytes;
}
