#pragma once
// One row of the card: currency block, converter, copy cell.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/accessible_board.h"
#include "core/copy_confirmation.h"
#include "core/palette.h"
#include "core/rates.h"

class AccessibleFrame;
class FrameContext;

// The currency block's fixed width and its height (name over rate), in
// toolkit units.
[[nodiscard]] float currency_block_width(const FrameContext& ctx);
[[nodiscard]] float currency_block_height();

// Draws the block and describes it as the row's label, `label_id`.
void show_currency_block(const RateRow& row, const Palette& palette, AccessibleFrame& accessible,
                         AccessibleId label_id, FrameContext& ctx);

// `row_index` is the row's place among the rows drawn, which numbers its
// accessible nodes.
void show_rate_row(const RateRow& row, std::uint32_t row_index,
                   std::unordered_map<std::string, std::string>& amounts, std::optional<LastCopy>& last_copy,
                   const Palette& palette, AccessibleFrame& accessible, FrameContext& ctx);
