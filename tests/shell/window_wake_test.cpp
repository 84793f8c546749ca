// The window's calls for other parts of the program, in a real window under
// the test display: the hook once the native window exists, and the wake
// that asks the sleeping loop for a frame from another thread, which does
// nothing once the window is gone.

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include "core/accessible_board.h"
#include "core/frame_context.h"
#include "shell/window.h"

namespace {

using namespace std::chrono_literals;

// A board of one line that asks for no repaint of its own: every frame after
// the first few comes from a wake.
class LineApp final : public FrameApp {
 public:
  bool prepare_frame(FrameContext& /*ctx*/) override {
    if (font_added) return false;
    ImGui::GetIO().Fonts->AddFontFromFileTTF(TESSAVO_TEST_FONT_FILE, 13.0f);
    font_added = true;
    return true;
  }
  void update(FrameContext& /*ctx*/) override {
    ImGui::Begin("line");
    ImGui::TextUnformatted("woken");
    ImGui::End();
    ++frames;
  }
  void receive_accessible_requests(std::vector<AccessibleRequest> /*requests*/) override {}
  AccessibleBoard& accessible_picture() override { return board; }

  int frames = 0;

 private:
  bool font_added = false;
  AccessibleBoard board;
};

WindowOptions board_options() {
  return WindowOptions{.app_name = "Tessavo", .app_id = "tessavo", .title = "Tessavo", .width_points = 620, .height_points = 360};
}

std::string glfw_error_after_terminate;

}  // namespace

TEST(WindowHooks, WindowCreatedRunsOnceWithTheWindowsContextCurrent) {
  int calls = 0;
  bool context_current = false;
  WindowOptions options = board_options();
  options.window_created = [&] {
    ++calls;
    context_current = glfwGetCurrentContext() != nullptr;
  };
  const Window window(options);
  if (window.failure()) GTEST_SKIP() << "no window: " << window.failure()->description;
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(context_current);
}

// An idle loop sleeps until something asks for a frame: here only the wake
// from another thread does. If the wake did not reach the loop, the loop
// would sleep for good and the test would end at its time limit.
TEST(WindowHooks, AWakeFromAnotherThreadRunsAFrameAndNothingOnceTheWindowIsGone) {
  LineApp app;
  std::function<void()> wake;
  {
    Window window(board_options());
    if (window.failure()) GTEST_SKIP() << "no window: " << window.failure()->description;
    wake = window.waker();
    std::atomic<bool> done{false};
    std::thread waker([&] {
      while (!done.load()) {
        wake();
        std::this_thread::sleep_for(20ms);
      }
    });
    for (int i = 0; i < 15; ++i) {
      ASSERT_TRUE(window.wait_for_frame());
      window.run_frame(app);
    }
    done.store(true);
    waker.join();
  }
  EXPECT_EQ(app.frames, 15);

  glfwSetErrorCallback([](int /*code*/, const char* description) { glfw_error_after_terminate = description; });
  wake();
  EXPECT_EQ(glfw_error_after_terminate, "") << "the wake reached GLFW after it ended";
}
