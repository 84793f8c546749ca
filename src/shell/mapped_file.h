#pragma once
// Font files mapped into memory instead of copied: the bytes then cost page
// cache, shared with every other program using the font, rather than heap,
// and only the pages the font builder touches are ever read from disk.

#include <optional>
#include <string>

#include "core/font_candidates.h"

// The whole file as read-only bytes, mapped where the platform maps files
// and read otherwise; none on any failure (a directory included). An empty
// file gives empty bytes.
[[nodiscard]] std::optional<FontBytes> map_whole_file(const std::string& path);
