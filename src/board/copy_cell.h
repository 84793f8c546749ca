#pragma once
// The converted amount and the copy button at the right end of a row.

#include <optional>
#include <string>
#include <string_view>

#include "core/copy_confirmation.h"
#include "core/palette.h"

class FrameContext;

void show_copy_cell(std::string text, std::optional<double> value, bool recently_copied_flag,
                    std::optional<LastCopy>& last_copy, std::string_view code, Rgb result_color,
                    FrameContext& ctx);
