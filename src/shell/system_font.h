#pragma once
// Asks the platform's font service for a font covering a language. On Linux
// that is fontconfig; elsewhere there is no such service and the answer is none.

#include <optional>
#include <string>

#include "core/font_candidates.h"

// The best sans-serif face for `language` (an RFC 3066 tag such as "zh-tw")
// that really covers it, or none.
[[nodiscard]] std::optional<FontFileRef> find_system_font_for_language(const std::string& language);
