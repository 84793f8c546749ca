// One whole cycle of the board for valgrind's memcheck: the real HTTPS fetch
// against the local sheet server, frames until the rates show, a copy, a
// refresh and its outcome, then the board destroyed and the fetch threads
// gone, so that every block the program allocated has had its chance to be
// freed. The board runs headless (no OpenGL), which keeps the driver's own
// reports out of the result.
//
// Exit status 0 when the cycle went as the board promises; 1 with a line on
// standard error when it did not, so that a broken cycle cannot pass as a
// clean memory report.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "core/ui_texts.h"
#include "feed/sheet_server_process.h"
#include "support/headless_imgui.h"

namespace {

// Valgrind runs the program many times slower than natively; the fetch's
// own time limits still apply inside.
constexpr std::chrono::seconds fetch_timeout{120};

struct CycleFailure {
  std::string what;
};

std::size_t thread_count() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// The fetch threads are detached: the only way to know that they are gone is
// to watch the process's task list shrink back to the main thread.
bool wait_for_other_threads(std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (thread_count() > 1) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void expect(bool condition, const std::string& what) {
  if (!condition) throw CycleFailure{what};
}

void expect_rates(const RateBoardApp& app, const char* fetch) {
  expect(!app.loading(), std::string(fetch) + " fetch did not finish");
  expect(!app.error, std::string(fetch) + " fetch failed: " + app.error.value_or(""));
  expect(app.snapshot.has_value(), std::string(fetch) + " fetch left no rates");
}

void run_cycle(int& downloads) {
  // The real download, counted, so that the refresh is known to have fetched.
  auto started = std::make_shared<std::atomic<int>>(0);
  FetchSource source;
  source.download = [started] {
    ++*started;
    return download_rate_sheet();
  };

  {
    HeadlessBoard board(source);
    expect(board.run_until_idle(fetch_timeout), "the first fetch did not end in time");
    expect_rates(board.app(), "the first");

    board.ctx.clear_requests();
    expect(board.click_widget({board.row_widget_id(0, board_widget::copy_button)}), "no copy button in row 0");
    expect(board.ctx.clipboard_requests.size() == 1, "the copy asked for no clipboard text");
    expect(board.app().last_copy && board.app().last_copy->code == "USD", "the copy was not recorded for USD");

    expect(board.click_widget({board.window_widget_id(ui_text::refresh)}), "no refresh button");
    expect(board.run_until_idle(fetch_timeout), "the refresh did not end in time");
    expect_rates(board.app(), "the refresh");
  }
  downloads = *started;
  expect(downloads == 2, "expected 2 downloads, saw " + std::to_string(downloads));
  expect(wait_for_other_threads(std::chrono::seconds(60)), "a fetch thread outlived the board");
}

}  // namespace

int main() {
  try {
    // The loopback rate source fetches from this fixed port.
    test_support::SheetServer server("server", {"--port", test_support::environment("TESSAVO_TEST_RATE_PORT")});
    int downloads = 0;
    run_cycle(downloads);
    std::printf("cycle complete: %d downloads, copy and refresh, board destroyed\n", downloads);
    return 0;
  } catch (const CycleFailure& failure) {
    std::fprintf(stderr, "headless cycle failed: %s\n", failure.what.c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "headless cycle could not run: %s\n", error.what());
  }
  return 1;
}
