// Runs the board headless after a successful fetch of the fixture sheet and
// prints where its widgets are, one per line, as "<widget> <row> <x> <y>":
// the centre in logical points relative to the window's client area. The
// refresh button has no row and prints row 0. Exit status 1 when a widget
// cannot be found.
//
//   amount_field 0 231 98
//   copy_button 0 563 102
//   refresh_button 0 560 310

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <optional>

#include "core/ui_texts.h"
#include "support/headless_imgui.h"

namespace {

bool print_centre(HeadlessBoard& board, const char* name, int row, std::initializer_list<ImGuiID> ids) {
  const std::optional<ImRect> rect = board.find_widget(ids);
  if (!rect) {
    std::fprintf(stderr, "layout_probe: %s %d not found\n", name, row);
    return false;
  }
  const ImVec2 centre = rect->GetCenter();
  const float scale = board.ctx.scale();
  std::printf("%s %d %ld %ld\n", name, row, std::lround(centre.x / scale), std::lround(centre.y / scale));
  return true;
}

}  // namespace

int main() {
  ScriptedDownload download;
  HeadlessBoard board(download.source());
  if (!board.run_until_idle() || !board.app().snapshot) {
    std::fprintf(stderr, "layout_probe: the fixture fetch did not succeed\n");
    return 1;
  }
  bool ok = true;
  const int rows = static_cast<int>(board.app().snapshot->rows.size());
  for (int row = 0; row < rows; ++row) {
    ok &= print_centre(board, "amount_field", row,
                       {board.row_widget_id(row, board_widget::amount_field),
                        board.row_widget_id(row, board_widget::amount_box)});
  }
  for (int row = 0; row < rows; ++row) {
    ok &= print_centre(board, "copy_button", row, {board.row_widget_id(row, board_widget::copy_button)});
  }
  ok &= print_centre(board, "refresh_button", 0, {board.window_widget_id(ui_text::refresh)});
  return ok ? 0 : 1;
}
