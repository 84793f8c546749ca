#pragma once
// The amount field of a row and its arrow; returns the row's conversion.

#include <string>
#include <string_view>
#include <unordered_map>

#include <imgui.h>

#include "core/accessible_board.h"
#include "core/conversion.h"
#include "core/palette.h"

class AccessibleFrame;
class FrameContext;

// The amount field's accessible node: where it goes, its id and its name.
struct AmountFieldNode {
  AccessibleFrame& frame;
  AccessibleId id;
  std::string name;
};

// The field's box and the arrow after it, in toolkit units.
[[nodiscard]] ImVec2 converter_size(const FrameContext& ctx);

// Draws the field and the arrow and describes the field; a screen reader's
// text for the field replaces the amount, and its focus request focuses it,
// as typing and a click would. `size` is converter_size.
Conversion show_converter(std::string_view code, double rate,
                          std::unordered_map<std::string, std::string>& amounts, ImVec2 size, Rgb muted_color,
                          const AmountFieldNode& node, FrameContext& ctx);
