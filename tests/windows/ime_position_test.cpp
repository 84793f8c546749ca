// On Windows the input method's candidate and composition windows follow the
// focused amount field: ImGui's IMM32 hook places them at the field's caret
// whenever it moves. Wine shows no candidate window here, but it keeps what
// the program sets on the window's input context, which the test reads back.

#include <memory>

#include <gtest/gtest.h>

// windows.h before imm.h, which needs its types.
// clang-format off
#include <windows.h>
#include <imm.h>
// clang-format on
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3native.h>
#include <imgui.h>

#include "app/app_environment.h"
#include "app/rate_board_app.h"
#include "shell/frame_step.h"
#include "shell/imgui_toolkit.h"
#include "shell/shell_frame_context.h"
#include "shell/test_window.h"

namespace {

struct Placement {
  POINT candidate{};
  POINT composition{};
};

Placement placement_of(GLFWwindow* window) {
  Placement placed;
  const HWND hwnd = glfwGetWin32Window(window);
  const HIMC context = ImmGetContext(hwnd);
  if (context == nullptr) return placed;
  CANDIDATEFORM candidate{};
  if (ImmGetCandidateWindow(context, 0, &candidate) != 0 && candidate.dwStyle == CFS_CANDIDATEPOS) {
    placed.candidate = candidate.ptCurrentPos;
  }
  COMPOSITIONFORM composition{};
  if (ImmGetCompositionWindow(context, &composition) != 0) placed.composition = composition.ptCurrentPos;
  ImmReleaseContext(hwnd, context);
  return placed;
}

}  // namespace

TEST(InputMethodWindow, FollowsTheFocusedAmountField) {
  TestWindow window;
  if (!window.glfw.ok()) GTEST_SKIP() << "no window system: " << window.glfw.failure("glfwInit failed");
  ASSERT_NE(window.get(), nullptr) << window.glfw.failure("no window");
  const ImGuiToolkit toolkit(*window.native, window.glfw);
  ASSERT_TRUE(toolkit.ok()) << window.glfw.failure(toolkit.failure().c_str());
  window.native->show();

  AppEnvironment environment;
  environment.fetch.download = [] { return DownloadResult(DownloadError{"offline"}); };
  environment.fonts.read_file = [](const std::string&) -> std::optional<FontBytes> { return std::nullopt; };
  environment.fonts.system_fallback = {};
  auto app = std::make_unique<RateBoardApp>(std::move(environment));
  ShellFrameContext ctx;
  const auto frames = [&](int count) {
    for (int i = 0; i < count; ++i) run_frame(window.get(), toolkit.painter(), *app, ctx);
  };
  const auto tab = [&] {
    ImGui::GetIO().AddKeyEvent(ImGuiKey_Tab, true);
    frames(1);
    ImGui::GetIO().AddKeyEvent(ImGuiKey_Tab, false);
    frames(3);
  };
  frames(3);

  tab();  // the first row's amount field
  const Placement first = placement_of(window.get());
  tab();  // its copy button
  tab();  // the second row's amount field
  const Placement second = placement_of(window.get());

  // Both windows sit at the caret: right of the currency block, within the
  // field's row, and one row further down for the second field.
  for (const Placement& placed : {first, second}) {
    EXPECT_GT(placed.candidate.x, 140);
    EXPECT_LT(placed.candidate.x, 420);
    EXPECT_EQ(placed.composition.x, placed.candidate.x);
    EXPECT_EQ(placed.composition.y, placed.candidate.y);
  }
  EXPECT_GT(first.candidate.y, 60);
  EXPECT_GT(second.candidate.y, first.candidate.y + 20) << "the candidate window moved with the focus";
  EXPECT_LT(second.candidate.y, 360);
  app.reset();
}
