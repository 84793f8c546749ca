// One headless frame of the fully loaded board: NewFrame, the application's
// update (the card of three rows, the status line) and Render.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "support/headless_imgui.h"

extern const unsigned char rate_sheet_19[];
extern const std::size_t rate_sheet_19_size;

static void BM_BoardFrame(benchmark::State& state) {
  ScriptedDownload download(std::string(reinterpret_cast<const char*>(rate_sheet_19), rate_sheet_19_size));
  HeadlessBoard board(download.source());
  if (!board.run_until_idle() || !board.app().snapshot) {
    state.SkipWithError("the fixture fetch did not succeed");
    return;
  }
  for (auto _ : state) {
    board.run_frame();
    board.ctx.clear_requests();
    benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
  }
  state.counters["vertices"] = static_cast<double>(ImGui::GetDrawData()->TotalVtxCount);
}
BENCHMARK(BM_BoardFrame)->Unit(benchmark::kMicrosecond);
