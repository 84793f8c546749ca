#pragma once
// The amount field of a row and its arrow; returns the row's conversion.

#include <imgui.h>

#include <string>
#include <string_view>
#include <unordered_map>

#include "core/conversion.h"
#include "core/palette.h"

class FrameContext;

// The field's box and the arrow after it, in toolkit units.
[[nodiscard]] ImVec2 converter_size(const FrameContext& ctx);

// `size` is converter_size.
Conversion show_converter(std::string_view code, double rate,
                          std::unordered_map<std::string, std::string>& amounts, ImVec2 size, Rgb muted_color,
                          FrameContext& ctx);
