// What typed characters cost: one font build with a given number of typed
// ideographs (a build redoes every glyph, so this is the frame that bakes the
// last batch of a paste that long), and a whole paste of 3000 new ideographs
// through the board's frames, with its longest frame.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>

#include <imgui.h>

#include "app/cjk_font.h"
#include "core/glyph_set.h"
#include "core/unicode.h"
#include "support/headless_imgui.h"

namespace {

constexpr char32_t first_ideograph = 0x4E00;

void BM_FontBuildWithTypedIdeographs(benchmark::State& state) {
  ImGuiContext* context = ImGui::CreateContext();
  BoardFonts fonts(headless_font_search());
  std::set<char32_t> typed;
  for (char32_t c = 0; c < static_cast<char32_t>(state.range(0)); ++c) typed.insert(first_ideograph + c);
  for (auto _ : state) {
    fonts.build(*ImGui::GetIO().Fonts, static_cast<float>(state.range(1)), typed);
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
    benchmark::DoNotOptimize(pixels);
    state.counters["atlas_px"] = static_cast<double>(width) * height;
  }
  if (!fonts.has_chinese_font()) state.SkipWithError("no Chinese font installed");
  ImGui::DestroyContext(context);
}
// Arguments: typed ideographs, pixels per point.
BENCHMARK(BM_FontBuildWithTypedIdeographs)
    ->ArgsProduct({{0, 200, 1000, 3000}, {1, 2}})
    ->Unit(benchmark::kMillisecond);

void BM_PasteOfThousandsOfIdeographs(benchmark::State& state) {
  std::string paste;
  for (char32_t c = 0; c < 3000; ++c) append_utf8(paste, first_ideograph + c);
  for (auto _ : state) {
    state.PauseTiming();
    ScriptedDownload download;
    HeadlessBoard board(download.source());
    board.run_frame();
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
    state.counters["font_builds"] = board.font_builds;
  }
}
BENCHMARK(BM_PasteOfThousandsOfIdeographs)->Unit(benchmark::kMillisecond)->Iterations(3);

// The scan every frame makes of the fields for characters to bake, with a
// field holding a million characters that are all baked already.
void BM_ScanOfAMillionBakedCharacters(benchmark::State& state) {
  TypedGlyphs typed(used_glyph_ranges());
  const std::string text(1'000'000, '7');
  for (auto _ : state) benchmark::DoNotOptimize(typed.take({text, "100", "100"}, 200));
}
BENCHMARK(BM_ScanOfAMillionBakedCharacters)->Unit(benchmark::kMillisecond);

}  // namespace
