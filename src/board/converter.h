#pragma once
// The amount field of a row and its arrow; returns the row's conversion.

#include <string>
#include <string_view>
#include <unordered_map>

#include "core/conversion.h"
#include "core/palette.h"

class FrameContext;

Conversion show_converter(std::string_view code, double rate,
                          std::unordered_map<std::string, std::string>& amounts, Rgb muted_color,
                          FrameContext& ctx);
