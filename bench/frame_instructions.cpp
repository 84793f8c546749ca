// What one frame of the loaded board costs in instructions, for callgrind:
// the board's frames and, as the floor, frames of an empty Dear ImGui context
// run in functions of their own, so that
//
//   valgrind --tool=callgrind --toggle-collect='*measured_board_frames*' frame_instructions
//
// counts only the board's frames (likewise '*measured_empty_frames*'). The
// program prints how many frames each function ran; instructions per frame
// are the collected total divided by that. Without valgrind it runs the same
// frames and prints the wall time per frame.

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/headless_imgui.h"

extern const unsigned char rate_sheet_19[];
extern const std::size_t rate_sheet_19_size;

namespace {

using Clock = std::chrono::steady_clock;

[[gnu::noinline]] void measured_board_frames(HeadlessBoard& board, int frames) {
  for (int i = 0; i < frames; ++i) {
    board.run_frame();
    board.ctx.clear_requests();
  }
}

// NewFrame and Render of the same context with no window of the program's:
// the toolkit's own per-frame work.
[[gnu::noinline]] void measured_empty_frames(int frames) {
  ImGuiIO& io = ImGui::GetIO();
  for (int i = 0; i < frames; ++i) {
    io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    ImGui::Render();
  }
}

double microseconds_per_frame(Clock::duration spent, int frames) {
  return std::chrono::duration<double, std::micro>(spent).count() / frames;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 200;
  if (frames <= 0) {
    std::fprintf(stderr, "usage: frame_instructions [frames > 0]\n");
    return 2;
  }
  ScriptedDownload download(std::string(reinterpret_cast<const char*>(rate_sheet_19), rate_sheet_19_size));
  HeadlessBoard board(download.source());
  if (!board.run_until_idle(std::chrono::seconds(60)) || !board.app().snapshot) {
    std::fprintf(stderr, "the fixture fetch did not succeed\n");
    return 1;
  }
  // A few frames first, so that both measurements start from a settled
  // layout with warm caches.
  board.run_frame();
  board.run_frame();

  const auto board_start = Clock::now();
  measured_board_frames(board, frames);
  const auto board_spent = Clock::now() - board_start;
  const int vertices = ImGui::GetDrawData()->TotalVtxCount;

  const auto empty_start = Clock::now();
  measured_empty_frames(frames);
  const auto empty_spent = Clock::now() - empty_start;

  std::printf("board_frames %d vertices %d us_per_frame %.2f\n", frames, vertices,
              microseconds_per_frame(board_spent, frames));
  std::printf("empty_frames %d us_per_frame %.2f\n", frames, microseconds_per_frame(empty_spent, frames));
  return 0;
}
