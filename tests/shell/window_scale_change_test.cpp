// A fixed window whose display scale changes while it is open: it takes the
// size of its points at the new scale, and its size limits follow, so the
// old limits do not hold it at its old size.

#include <chrono>
#include <cmath>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "scale_change.h"
#include "test_window.h"

namespace {

struct Size {
  int width = 0;
  int height = 0;
};

Size window_size(GLFWwindow* window) {
  Size size;
  glfwGetWindowSize(window, &size.width, &size.height);
  return size;
}

// Takes the window system's events until the window is `wanted` or a second
// has passed.
Size settle(GLFWwindow* window, Size wanted) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  Size size = window_size(window);
  while ((size.width != wanted.width || size.height != wanted.height) &&
         std::chrono::steady_clock::now() < deadline) {
    glfwWaitEventsTimeout(0.02);
    size = window_size(window);
  }
  return size;
}

}  // namespace

TEST(WindowScaleChange, FixedWindowTakesThePointsOfTheNewScaleWithItsLimits) {
  TestWindow window;
  if (!window.glfw.ok()) GTEST_SKIP() << "no window system: " << window.glfw.failure("glfwInit failed");
  ASSERT_NE(window.get(), nullptr) << window.glfw.failure("no window");
  window.native->show();  // as the shell shows it once its painter is set up
  settle(window.get(), {620, 360});

  for (const float scale : {2.0f, 1.5f, 1.0f}) {
    SCOPED_TRACE(scale);
    const Size wanted{static_cast<int>(std::lround(620.0f * scale)),
                      static_cast<int>(std::lround(360.0f * scale))};
    announce_scale(window.get(), window.input, scale);
    const Size size = settle(window.get(), wanted);
    EXPECT_EQ(size.width, wanted.width);
    EXPECT_EQ(size.height, wanted.height);
    const std::optional<SizeLimits> limits = window_size_limits(window.get());
    ASSERT_TRUE(limits.has_value());
    EXPECT_EQ(*limits, (SizeLimits{wanted.width, wanted.height, wanted.width, wanted.height}));
  }
}
