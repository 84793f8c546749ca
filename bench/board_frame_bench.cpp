// One headless frame of the loaded board: NewFrame, the application's update
// (the card, the status line) and Render.
//   BM_BoardFrame/19       the fixture sheet of 19 currencies (three rows shown)
//   BM_BoardFrame/262000   a 10 MiB sheet of 262,000 USD lines: as many rows
//   BM_LongAmountKeystroke one keystroke (a digit typed, then taken back) in a
//                          focused field holding 10,000 characters, and its frame
//   BM_PasteOfThousandsOfIdeographs  3,000 new ideographs in a field: the frame
//                          that draws them, and any frame asked for at once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include <benchmark/benchmark.h>

#include "core/unicode.h"
#include "support/headless_imgui.h"

extern const unsigned char rate_sheet_19[];
extern const std::size_t rate_sheet_19_size;

namespace {

std::string fixture_sheet() { return {reinterpret_cast<const char*>(rate_sheet_19), rate_sheet_19_size}; }

// The fixture's header, then `lines` copies of a short USD line whose spot
// selling rate is 32.425: about 40 bytes a line.
std::string sheet_of_usd_lines(std::size_t lines) {
  const std::string fixture = fixture_sheet();
  std::string sheet = fixture.substr(0, fixture.find('\n') + 1);
  constexpr std::string_view usd_line = "USD,x,1,2,3,4,5,6,7,8,9,x,1,32.425,3,4,5\n";
  sheet.reserve(sheet.size() + lines * usd_line.size());
  for (std::size_t i = 0; i < lines; ++i) sheet += usd_line;
  return sheet;
}

void BM_BoardFrame(benchmark::State& state) {
  const auto lines = static_cast<std::size_t>(state.range(0));
  ScriptedDownload download(lines == 19 ? fixture_sheet() : sheet_of_usd_lines(lines));
  HeadlessBoard board(download.source());
  if (!board.run_until_idle(std::chrono::seconds(60)) || !board.app().snapshot) {
    state.SkipWithError("the fetch of the sheet did not succeed");
    return;
  }
  for (auto _ : state) {
    board.run_frame();
    board.ctx.clear_requests();
    benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
  }
  state.counters["rows"] = static_cast<double>(board.app().snapshot->rows.size());
  state.counters["vertices"] = static_cast<double>(ImGui::GetDrawData()->TotalVtxCount);
}
BENCHMARK(BM_BoardFrame)->Arg(19)->Arg(262'000)->Unit(benchmark::kMicrosecond);

void BM_LongAmountKeystroke(benchmark::State& state) {
  const auto length = static_cast<std::size_t>(state.range(0));
  ScriptedDownload download(fixture_sheet());
  HeadlessBoard board(download.source());
  if (!board.run_until_idle()) {
    state.SkipWithError("the fetch of the sheet did not succeed");
    return;
  }
  board.app().amounts.at("USD") = std::string(length, '7');
  const ImGuiID field = board.row_widget_id(0, board_widget::amount_field);
  if (!board.click_widget({field, board.row_widget_id(0, board_widget::amount_box)}) ||
      ImGui::GetActiveID() != field) {
    state.SkipWithError("the amount field cannot be focused");
    return;
  }
  board.tap_key(ImGuiKey_End);
  // Every other keystroke takes the digit back, so the text keeps its length.
  bool typed = false;
  for (auto _ : state) {
    if (typed) {
      board.press_key(ImGuiKey_Backspace);
    } else {
      board.release_key(ImGuiKey_Backspace);
      board.type_text("7");
    }
    typed = !typed;
    board.run_frame();
    board.ctx.clear_requests();
  }
  board.release_key(ImGuiKey_Backspace);
  board.run_frame();
  const std::size_t kept = board.app().amounts.at("USD").size();
  if (kept != length && kept != length + 1) state.SkipWithError("keystrokes were lost");
  state.counters["chars"] = static_cast<double>(kept);
}
BENCHMARK(BM_LongAmountKeystroke)->Arg(10)->Arg(10'000)->Unit(benchmark::kMicrosecond);

void BM_PasteOfThousandsOfIdeographs(benchmark::State& state) {
  std::string paste;
  for (char32_t c = 0; c < 3000; ++c) append_utf8(paste, 0x4E00 + c);
  for (auto _ : state) {
    state.PauseTiming();
    ScriptedDownload download;
    HeadlessBoard board(download.source());
    board.run_frame();
    if (!board.app().fonts().has_chinese_font()) {
      state.SkipWithError("no Chinese font installed");
      break;
    }
    board.app().amounts.at("USD") = paste;
    board.ctx.clear_requests();
    state.ResumeTiming();

    // The frame that sees the paste, then every frame the board asks for at once.
    double longest_ms = 0.0;
    int frames = 0;
    do {
      board.ctx.clear_requests();
      const auto start = std::chrono::steady_clock::now();
      board.run_frame();
      const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
      longest_ms = std::max(longest_ms, took.count());
      ++frames;
    } while (board.ctx.earliest_repaint() == std::chrono::nanoseconds(0) && frames < 1000);
    state.counters["frames"] = frames;
    state.counters["longest_frame_ms"] = longest_ms;
    state.counters["textures_created"] = board.textures().created;
  }
}
BENCHMARK(BM_PasteOfThousandsOfIdeographs)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
