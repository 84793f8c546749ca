// What the accessibility bridge costs the UI thread, on whatever buses the
// environment gives (bench/accessibility_figures.py runs it without a session
// bus, on one without an accessibility bus and on a full one):
//   BM_Start           start_accessibility, as the shell calls it before the
//                      first frame
//   BM_Close           closing a bridge just started, its thread still
//                      connecting
//   BM_PublishUnchanged publishing the picture the bridge already has, as
//                      every idle frame does
//   BM_PublishChanged  publishing a picture whose amount text differs from
//                      the last, as after a keystroke

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "core/accessible_board.h"
#include "shell/accessibility.h"

namespace {

// A picture the size of the board's: window, heading, subtitle, three rows of
// four nodes, status and refresh.
AccessibleBoard board_picture(const std::string& amount) {
  AccessibleBoard board;
  board.window_active = true;
  const auto add = [&board](AccessibleId id, AccessibleRole role, std::string name, std::string text) {
    AccessibleNode node;
    node.id = id;
    node.parent = id == accessible_id_window ? 0 : accessible_id_window;
    node.role = role;
    node.name = std::move(name);
    node.text = std::move(text);
    node.bounds = PointRect{10.0f, 10.0f * static_cast<float>(id), 100.0f, 20.0f};
    board.nodes.push_back(std::move(node));
  };
  add(accessible_id_window, AccessibleRole::window, "Tessavo", "");
  add(accessible_id_heading, AccessibleRole::heading, "Tessavo", "");
  add(accessible_id_subtitle, AccessibleRole::label, "左欄輸入外幣金額，右欄顯示台幣換算", "");
  for (std::uint32_t row = 0; row < 3; ++row) {
    add(accessible_id_row_part(row, RowPart::label), AccessibleRole::label, "美元 USD 匯率 31.8450", "");
    add(accessible_id_row_part(row, RowPart::amount), AccessibleRole::text_field, "美元 USD 金額", amount);
    add(accessible_id_row_part(row, RowPart::result), AccessibleRole::label, "美元 USD 換算結果 NT$ 3,185",
        "");
    add(accessible_id_row_part(row, RowPart::copy), AccessibleRole::button, "複製 美元 USD", "");
  }
  add(accessible_id_status, AccessibleRole::status, "更新時間：2026/12/21 14:05:09", "");
  add(accessible_id_refresh, AccessibleRole::button, "重新整理", "");
  return board;
}

// A bridge given time to reach its bus and registry, or to find there is
// none: either takes a few milliseconds.
std::unique_ptr<AccessibilityBridge> settled_bridge() {
  auto bridge = start_accessibility(nullptr, [] {});
  bridge->publish(board_picture("100"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  return bridge;
}

void BM_Start(benchmark::State& state) {
  for (auto _ : state) {
    auto bridge = start_accessibility(nullptr, [] {});
    benchmark::DoNotOptimize(bridge.get());
    state.PauseTiming();
    bridge.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Start)->Unit(benchmark::kMicrosecond);

void BM_Close(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto bridge = start_accessibility(nullptr, [] {});
    state.ResumeTiming();
    bridge.reset();
  }
}
BENCHMARK(BM_Close)->Unit(benchmark::kMicrosecond);

void BM_PublishUnchanged(benchmark::State& state) {
  const auto bridge = settled_bridge();
  const AccessibleBoard board = board_picture("100");
  for (auto _ : state) bridge->publish(board);
}
BENCHMARK(BM_PublishUnchanged);

void BM_PublishChanged(benchmark::State& state) {
  const auto bridge = settled_bridge();
  const AccessibleBoard boards[2] = {board_picture("100"), board_picture("1000")};
  std::size_t next = 0;
  for (auto _ : state) {
    bridge->publish(boards[next]);
    next ^= 1U;
  }
}
BENCHMARK(BM_PublishChanged);

}  // namespace
