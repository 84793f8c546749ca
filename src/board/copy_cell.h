#pragma once
// The converted amount and the copy button at the right end of a row.

#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "core/accessible_board.h"
#include "core/copy_confirmation.h"
#include "core/palette.h"

class AccessibleFrame;
class FrameContext;

// The cell's accessible nodes: the result's and the copy button's ids and names.
struct CopyCellNodes {
  AccessibleFrame& frame;
  AccessibleId result_id;
  std::string result_name;
  AccessibleId copy_id;
  std::string copy_name;
};

// The cell's size for this amount text and caption, in toolkit units; its
// height depends on neither.
[[nodiscard]] ImVec2 copy_cell_size(std::string_view amount_text, bool recently_copied_flag,
                                    const FrameContext& ctx);

// Draws the button and the amount and describes both; a screen reader's
// press of the button copies as a click does, and only while it is enabled.
void show_copy_cell(std::string text, std::optional<double> value, bool recently_copied_flag,
                    std::optional<LastCopy>& last_copy, std::string_view code, Rgb result_color,
                    const CopyCellNodes& nodes, FrameContext& ctx);
