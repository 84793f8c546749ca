// One row of the rates card: the currency block on the left, the converter
// after it and the copy cell against the right edge. Every part is measured
// first and then placed centred in the row's band, which is as tall as the
// tallest part and at least one interactive height.

#include "board/rate_row.h"

#include <algorithm>
#include <chrono>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "board/accessible_frame.h"
#include "board/board_layout.h"
#include "board/converter.h"
#include "board/copy_cell.h"
#include "board/draw_units.h"
#include "board/font_roles.h"
#include "core/accessible_texts.h"
#include "core/board_texts.h"

namespace {

constexpr std::chrono::nanoseconds confirmation_repaint = std::chrono::milliseconds(200);
constexpr float block_width_points = 110.0f;
constexpr float block_gap_points = 4.0f;

}  // namespace

float currency_block_width(const FrameContext& ctx) { return points(ctx, block_width_points); }

float currency_block_height() {
  return font_pixels(FontRole::row_label) + ImGui::GetStyle().ItemSpacing.y + font_pixels(FontRole::rate);
}

void show_currency_block(const RateRow& row, const Palette& palette, AccessibleFrame& accessible,
                         AccessibleId label_id, FrameContext& ctx) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float width = currency_block_width(ctx);
  // The block is exactly 110 points wide: a longer label is cut at its edge
  // instead of running into the amount field.
  const ImVec2 block_max(origin.x + width, origin.y + currency_block_height());
  ImGui::PushClipRect(origin, block_max, true);
  ImGui::BeginGroup();
  std::string title;
  title.reserve(row.name.size() + 2 + row.code.size());
  title.append(row.name).append("  ").append(row.code);
  show_label(title, FontRole::row_label, palette.title_color);
  show_label(format_rate_label(row.rate), FontRole::rate, palette.rate_color);
  ImGui::EndGroup();
  ImGui::PopClipRect();
  // One label for name, code and rate, as a listener needs them together.
  accessible.add(label_id, AccessibleRole::label, accessible_label_name(row), origin, block_max, ctx);
}

void show_rate_row(const RateRow& row, std::uint32_t row_index,
                   std::unordered_map<std::string, std::string>& amounts, std::optional<LastCopy>& last_copy,
                   const Palette& palette, AccessibleFrame& accessible, FrameContext& ctx) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float right = content_right_edge();
  const float block_height = currency_block_height();
  const ImVec2 converter = converter_size(ctx);
  const float cell_height = copy_cell_height(ctx);
  const float band = std::max({ImGui::GetFrameHeight(), block_height, converter.y, cell_height});

  ImGui::BeginGroup();
  place_centred(origin.x, origin.y, band, block_height);
  show_currency_block(row, palette, accessible, accessible_id_row_part(row_index, RowPart::label), ctx);

  const float converter_x = origin.x + currency_block_width(ctx) + spaced_gap_x(ctx, block_gap_points);
  place_centred(converter_x, origin.y, band, converter.y);
  Conversion conversion =
      show_converter(row.code, row.rate, amounts, converter, palette.muted_color,
                     AmountFieldNode{accessible, accessible_id_row_part(row_index, RowPart::amount),
                                     accessible_amount_name(row)},
                     ctx);

  // Evaluated before the cell, so a copy made in this frame shows from the next.
  const bool confirming = recently_copied(last_copy, row.code, [&] { return ctx.now(); });

  // The cell always ends at the row's right edge, so its button stays in
  // place; an amount too wide for the room left runs out to the left of the
  // room and is cut where the converter ends.
  const CopyCellLayout layout = copy_cell_layout(conversion.text, confirming, ctx);
  const ImVec2 cell = layout.cell;
  const float room_left = converter_x + converter.x + ImGui::GetStyle().ItemSpacing.x;
  // Internal: the window's clip rectangle, which no public call returns.
  const ImRect& clip = ImGui::GetCurrentWindow()->ClipRect;
  ImGui::PushClipRect(ImVec2(room_left, clip.Min.y), clip.Max, true);
  place_centred(right - cell.x, origin.y, band, cell.y);
  const CopyCellNodes nodes{accessible, accessible_id_row_part(row_index, RowPart::result),
                            accessible_result_name(row, conversion.text),
                            accessible_id_row_part(row_index, RowPart::copy),
                            accessible_copy_name(row, confirming)};
  show_copy_cell(std::move(conversion.text), layout, conversion.value, confirming, last_copy, row.code,
                 palette.result_color, nodes, ctx);
  ImGui::PopClipRect();

  // The row's extent is its band across the whole width, whatever its parts drew.
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy(ImVec2(std::max(0.0f, right - origin.x), band));
  ImGui::EndGroup();

  if (confirming) ctx.request_repaint_after(confirmation_repaint);
}
