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

// The cell's parts for this amount text and caption, in toolkit units,
// measured once and handed to show_copy_cell.
struct CopyCellLayout {
  ImVec2 button;
  ImVec2 label;  // the amount's field
  ImVec2 cell;   // both with the gap between them
};

// The cell's height, which depends on neither the amount nor the caption.
[[nodiscard]] float copy_cell_height(const FrameContext& ctx);
[[nodiscard]] CopyCellLayout copy_cell_layout(std::string_view amount_text, bool recently_copied_flag,
                                              const FrameContext& ctx);

// Draws the button and the amount and describes both; a screen reader's
// press of the button copies as a click does, and only while it is enabled.
// `layout` is copy_cell_layout of the same text and caption.
void show_copy_cell(std::string text, const CopyCellLayout& layout, std::optional<double> value,
                    bool recently_copied_flag, std::optional<LastCopy>& last_copy, std::string_view code,
                    Rgb result_color, const CopyCellNodes& nodes, FrameContext& ctx);
