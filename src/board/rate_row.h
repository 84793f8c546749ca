#pragma once
// One row of the card: currency block, converter, copy cell.

#include <optional>
#include <string>
#include <unordered_map>

#include "core/copy_confirmation.h"
#include "core/palette.h"
#include "core/rates.h"

class FrameContext;

// The currency block's fixed width and its height (name over rate), in
// toolkit units.
[[nodiscard]] float currency_block_width(const FrameContext& ctx);
[[nodiscard]] float currency_block_height();

void show_currency_block(const RateRow& row, const Palette& palette, FrameContext& ctx);

void show_rate_row(const RateRow& row, std::unordered_map<std::string, std::string>& amounts,
                   std::optional<LastCopy>& last_copy, const Palette& palette, FrameContext& ctx);
