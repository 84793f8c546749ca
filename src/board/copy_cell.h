#pragma once
// The converted amount and the copy button at the right end of a row.

#include <imgui.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/copy_confirmation.h"
#include "core/palette.h"

class FrameContext;

// The cell's size for this amount text and caption, in toolkit units; its
// height depends on neither.
[[nodiscard]] ImVec2 copy_cell_size(std::string_view amount_text, bool recently_copied_flag,
                                    const FrameContext& ctx);

void show_copy_cell(std::string text, std::optional<double> value, bool recently_copied_flag,
                    std::optional<LastCopy>& last_copy, std::string_view code, Rgb result_color,
                    FrameContext& ctx);
