#pragma once
// Board-internal layout helpers. Dear ImGui lays items out top to bottom and,
// with SameLine, left to right along a top edge; the board needs rows whose
// items are centred vertically and cells flush against a right edge, so the
// controls measure themselves first and the row places them.

#include <imgui.h>

#include <string_view>

class FrameContext;

// Heights and widths in toolkit units, measured with the fonts the controls use.
[[nodiscard]] float currency_block_width(const FrameContext& ctx);
[[nodiscard]] float currency_block_height();
[[nodiscard]] ImVec2 converter_size(const FrameContext& ctx);
[[nodiscard]] ImVec2 copy_cell_size(std::string_view amount_text, bool recently_copied_flag,
                                    const FrameContext& ctx);
[[nodiscard]] ImVec2 refresh_button_size();

// The gap that an extra space of `value` points makes between two neighbouring
// items: the toolkit's item spacing plus the space.
[[nodiscard]] float spaced_gap_x(const FrameContext& ctx, float value);

// A vertical space of `value` points on top of the toolkit's item spacing.
void add_vertical_space(const FrameContext& ctx, float value);

// The right edge of the current content region, in screen coordinates.
[[nodiscard]] float content_right_edge();

// Moves the cursor to `x` and to the top at which an item `item_height` tall
// sits centred in a band from `band_top` that is `band_height` tall.
void place_centred(float x, float band_top, float band_height, float item_height);

// Text as Dear ImGui wants it: a begin and an end pointer.
inline void text_unformatted(std::string_view text) { ImGui::TextUnformatted(text.data(), text.data() + text.size()); }
