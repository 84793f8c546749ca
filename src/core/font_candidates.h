#pragma once
// Finding a font that can draw Chinese: the fixed system paths first (Windows,
// then macOS), then what the platform's font service suggests. The search is a
// pure function of its injected reader, fallback and check, so that tests can
// play every file system; the check, which asks a font library whether a face
// serves the board, is its caller's (app/fonts.h).
//
// A file counts only when the check takes it: a damaged file, or a Latin
// font at a Chinese font's path, is passed over for the next candidate.

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

inline constexpr std::array<std::string_view, 6> cjk_font_paths{
    "C:\\Windows\\Fonts\\msjh.ttc",       "C:\\Windows\\Fonts\\msjhl.ttc",
    "C:\\Windows\\Fonts\\msyh.ttc",       "C:\\Windows\\Fonts\\simhei.ttf",
    "/System/Library/Fonts/PingFang.ttc", "/System/Library/Fonts/Hiragino Sans GB.ttc",
};

// A font file's bytes, read into memory or mapped from the file by the
// platform: read-only, cheap to copy, and alive while any copy is.
class FontBytes {
 public:
  FontBytes() = default;
  FontBytes(std::vector<unsigned char> bytes);  // NOLINT(google-explicit-constructor): bytes read are bytes
  FontBytes(std::initializer_list<unsigned char> bytes) : FontBytes(std::vector<unsigned char>(bytes)) {}
  // Bytes that `owner` keeps valid, such as a file mapping, and what gives
  // their memory back between reads (a mapping's pages return to the page
  // cache and are read from there again on the next use).
  FontBytes(std::shared_ptr<const void> owner, std::span<const unsigned char> bytes,
            std::function<void()> release_pages = {})
      : keeper(std::move(owner)), view(bytes), release(std::move(release_pages)) {}

  [[nodiscard]] const unsigned char* data() const { return view.data(); }
  [[nodiscard]] std::size_t size() const { return view.size(); }
  [[nodiscard]] bool empty() const { return view.empty(); }
  [[nodiscard]] unsigned char operator[](std::size_t i) const { return view[i]; }

  // Says the bytes are not needed until the next read; bytes in memory stay.
  void release_pages() const {
    if (release) release();
  }

  friend bool operator==(const FontBytes& a, const FontBytes& b) {
    return std::equal(a.view.begin(), a.view.end(), b.view.begin(), b.view.end());
  }

 private:
  std::shared_ptr<const void> keeper;
  std::span<const unsigned char> view;
  std::function<void()> release;
};

// A font file named by the platform's font service, with the face to use.
struct FontFileRef {
  std::string path;
  int face_index = 0;
};

struct FoundFont {
  std::string path;
  int face_index = 0;
  FontBytes bytes;
};

// The characters of the board's texts that the Chinese font must draw: its
// ideographs and East Asian punctuation, sorted. The others (ASCII, the arrow,
// the ellipsis) come from the embedded Latin fonts.
[[nodiscard]] std::vector<char32_t> board_chinese_code_points();

// Where the candidates come from.
struct FontSearch {
  // Reads a whole file; none on any failure.
  std::function<std::optional<FontBytes>(const std::string& path)> read_file;
  // The platform's suggestion once every fixed path failed; may be empty.
  std::function<std::optional<FontFileRef>()> system_fallback;
};

// Whether face `face_index` of `bytes` is a font face the toolkit can draw
// the board's Chinese with.
using FontFaceCheck = std::function<bool(const FontBytes& bytes, int face_index)>;

// The first candidate that reads and that `usable` takes, each file read at
// most once.
[[nodiscard]] std::optional<FoundFont> find_cjk_font(const FontSearch& search, const FontFaceCheck& usable);

// Reads a whole file into memory with one open; none on any failure.
[[nodiscard]] std::optional<FontBytes> read_whole_file(const std::string& path);
