// The framed card of rate rows. Dear ImGui has no auto-sized framed group, so
// the rows are drawn first into the upper channel of a split draw list and the
// fill and border, whose height is known only then, into the lower one.
// Only the rows that reach into the window are drawn.

#include "board/rate_card.h"

#include <cfloat>
#include <cstdint>
#include <span>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/rate_board_app.h"
#include "board/board_layout.h"
#include "board/draw_units.h"
#include "board/rate_row.h"
#include "core/board_texts.h"

namespace {

constexpr float margin_x_points = 14.0f;
constexpr float margin_y_points = 10.0f;
constexpr float rounding_points = 6.0f;
constexpr float border_points = 1.0f;
constexpr float separator_space_points = 4.0f;

// While the card's content is laid out, the window's content region ends at
// the card's right inner margin, so the rows right-align against it.
// Internal: no public call narrows the content region without a child window.
class NarrowedContentRegion {
 public:
  NarrowedContentRegion(ImGuiWindow& target, float right)
      : window(target), content_right(target.ContentRegionRect.Max.x), work_right(target.WorkRect.Max.x) {
    window.ContentRegionRect.Max.x = right;
    window.WorkRect.Max.x = right;
  }
  NarrowedContentRegion(const NarrowedContentRegion&) = delete;
  NarrowedContentRegion& operator=(const NarrowedContentRegion&) = delete;
  ~NarrowedContentRegion() {
    window.ContentRegionRect.Max.x = content_right;
    window.WorkRect.Max.x = work_right;
  }

 private:
  ImGuiWindow& window;
  float content_right;
  float work_right;
};

// The toolkit's separator spans the whole window; it is cut to the content
// (internal: the window's clip rectangle, which no public call returns).
void separator_between(float left, float right) {
  const ImRect& clip = ImGui::GetCurrentWindow()->ClipRect;
  ImGui::PushClipRect(ImVec2(left, clip.Min.y), ImVec2(right, clip.Max.y), true);
  ImGui::Separator();
  ImGui::PopClipRect();
}

}  // namespace

void show_rate_card(RateBoardApp& app, const Palette& palette, FrameContext& ctx) {
  const std::span<const RateRow> rows = rows_to_show(app.snapshot);

  // Internal: the window itself, whose content region the rows narrow below.
  ImGuiWindow& window = *ImGui::GetCurrentWindow();
  ImDrawList& draw_list = *window.DrawList;
  const ImVec2 card_min = ImGui::GetCursorScreenPos();
  const float card_width = ImGui::GetContentRegionAvail().x;
  const float card_right = card_min.x + card_width;
  const float margin_x = points(ctx, margin_x_points);
  const float margin_y = points(ctx, margin_y_points);
  const float content_left = card_min.x + margin_x;
  const float content_right = card_right - margin_x;

  ImDrawListSplitter splitter;
  splitter.Split(&draw_list, 2);
  splitter.SetCurrentChannel(&draw_list, 1);
  float content_bottom = card_min.y + margin_y;
  {
    const NarrowedContentRegion narrowed(window, content_right);
    ImGui::SetCursorScreenPos(ImVec2(content_left, card_min.y + margin_y));
    ImGui::BeginGroup();
    // Rows below the window's bottom edge are not drawn: the window does not
    // scroll, so they cannot be seen, and a sheet may hold a quarter of a
    // million of them. Every row has the same height, so the card still
    // reaches as far down as if they had been drawn: the rows left out add
    // the distance between the last two rows drawn.
    const float visible_bottom = window.ClipRect.Max.y;
    std::size_t drawn = 0;
    float previous_row_bottom = 0.0f;
    float row_bottom = 0.0f;
    for (; drawn < rows.size(); ++drawn) {
      if (drawn >= 2 && ImGui::GetCursorScreenPos().y > visible_bottom) break;
      if (drawn > 0) {
        add_vertical_space(ctx, separator_space_points);
        separator_between(content_left, content_right);
        add_vertical_space(ctx, separator_space_points);
      }
      // Rows of the same code stay distinct widgets; they still share their
      // amount and confirmation, which are keyed by code.
      ImGui::PushID(static_cast<int>(drawn));
      // Only the rows drawn are described, numbered as drawn.
      show_rate_row(rows[drawn], static_cast<std::uint32_t>(drawn), app.amounts, app.last_copy, palette,
                    app.accessible, ctx);
      ImGui::PopID();
      previous_row_bottom = row_bottom;
      row_bottom = ImGui::GetItemRectMax().y;
    }
    ImGui::EndGroup();
    if (drawn > 0) content_bottom = ImGui::GetItemRectMax().y;
    if (drawn < rows.size()) {
      content_bottom += static_cast<float>(rows.size() - drawn) * (row_bottom - previous_row_bottom);
    }
  }

  const ImVec2 card_max(card_right, content_bottom + margin_y);
  const float rounding = points(ctx, rounding_points);
  splitter.SetCurrentChannel(&draw_list, 0);
  draw_list.AddRectFilled(card_min, card_max, to_imgui_color(palette.card_fill), rounding);
  draw_list.AddRect(card_min, card_max, to_imgui_color(palette.card_border), rounding, 0,
                    points(ctx, border_points));
  splitter.Merge(&draw_list);

  // The card is one item of the panel's layout, as wide as the panel.
  ImGui::SetCursorScreenPos(card_min);
  ImGui::Dummy(ImVec2(card_width, card_max.y - card_min.y));
}
