#include "core/font_candidates.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <utility>

std::optional<FoundFont> find_cjk_font(const FontSearch& search) {
  if (!search.read_file) return std::nullopt;
  const auto usable = [&](const FontBytes& bytes, int face_index) {
    return !search.is_usable || search.is_usable(bytes, face_index);
  };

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
  const bool is_fixed_path = std::find(cjk_font_paths.begin(), cjk_font_paths.end(), fallback->path) !=
                             cjk_font_paths.end();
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
  if (size_hint > 0 && size_hint < (std::streamoff{1} << 32)) bytes.reserve(static_cast<std::size_t>(size_hint));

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
