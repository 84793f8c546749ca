#pragma once
// Finding a font that can draw Chinese: the fixed system paths first (Windows,
// then macOS), then what the platform's font service suggests. The search is a
// pure function of its injected reader, checker and fallback so that tests can
// play every file system.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::array<std::string_view, 6> cjk_font_paths{
    "C:\\Windows\\Fonts\\msjh.ttc",
    "C:\\Windows\\Fonts\\msjhl.ttc",
    "C:\\Windows\\Fonts\\msyh.ttc",
    "C:\\Windows\\Fonts\\simhei.ttf",
    "/System/Library/Fonts/PingFang.ttc",
    "/System/Library/Fonts/Hiragino Sans GB.ttc",
};

using FontBytes = std::vector<unsigned char>;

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

struct FontSearch {
  // Reads a whole file; none on any failure.
  std::function<std::optional<FontBytes>(const std::string& path)> read_file;
  // Whether the bytes hold a font face the toolkit can use.
  std::function<bool(const FontBytes& bytes, int face_index)> is_usable;
  // The platform's suggestion once every fixed path failed; may be empty.
  std::function<std::optional<FontFileRef>()> system_fallback;
};

// The first candidate that reads and is usable, each file read at most once.
[[nodiscard]] std::optional<FoundFont> find_cjk_font(const FontSearch& search);

// Reads a whole file into memory with one open; none on any failure.
[[nodiscard]] std::optional<FontBytes> read_whole_file(const std::string& path);
