// The window shell's run: the owners of GLFW, the window and the ImGui
// toolkit, set up in order and torn down in reverse by their destructors,
// and the event-driven loop between. The loop sleeps in the window system
// until input arrives, the application's earliest repaint deadline is due or
// the caret of a focused text field changes its blink state; a plain
// render-every-vsync loop would burn a core under Xvfb, where vsync does not
// throttle.

#include "shell/window.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <memory>
#include <optional>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "core/startup_trace.h"
#include "shell/desktop_theme.h"
#include "shell/frame_pacing.h"
#include "shell/frame_step.h"
#include "shell/glfw_session.h"
#include "shell/gui_toolkit.h"
#include "shell/input_callbacks.h"
#include "shell/lost_display.h"
#include "shell/native_window.h"
#include "shell/shell_frame_context.h"

namespace {

std::chrono::nanoseconds refresh_period() {
  int hz = 60;
  if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
    if (const GLFWvidmode* mode = glfwGetVideoMode(monitor); mode != nullptr && mode->refreshRate > 0) {
      hz = mode->refreshRate;
    }
  }
  return std::chrono::nanoseconds(1'000'000'000LL / hz);
}

// Whether ImGui holds a mouse button or key down, so that drags and key
// repeat keep getting frames.
bool input_held() {
  const ImGuiIO& io = ImGui::GetIO();
  if (std::any_of(std::begin(io.MouseDown), std::end(io.MouseDown), [](bool d) { return d; })) return true;
  for (int key = ImGuiKey_NamedKey_BEGIN; key < ImGuiKey_NamedKey_END; ++key) {
    if (ImGui::IsKeyDown(static_cast<ImGuiKey>(key))) return true;
  }
  return false;
}

// Whether input events wait in ImGui's queue for a later frame (it spreads
// a press and a release of one key over two frames, so none is lost).
// Internal: no public call tells whether the queue still holds events.
bool input_queued() { return !ImGui::GetCurrentContext()->InputEventsQueue.empty(); }

// Time until the caret of the focused, active text field next appears or
// disappears; none when no caret blinks. Internal: the caret's timer is not
// public.
std::optional<std::chrono::nanoseconds> caret_blink_change(GLFWwindow* window) {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  if (!g.IO.ConfigInputTextCursorBlink || g.ActiveId == 0 || g.InputTextState.ID != g.ActiveId) {
    return std::nullopt;
  }
  if (glfwGetWindowAttrib(window, GLFW_FOCUSED) == 0) return std::nullopt;
  return caret_blink_delay(g.InputTextState.CursorAnim);
}

void wait_for_events(const WaitPlan& plan) {
  switch (plan.kind) {
    case WaitPlan::Kind::poll:
      glfwPollEvents();
      break;
    case WaitPlan::Kind::wait_until:
      glfwWaitEventsTimeout(std::chrono::duration<double>(plan.timeout).count());
      break;
    case WaitPlan::Kind::wait:
      glfwWaitEvents();
      break;
  }
}

// The widget theme for the desktop's appearance: light when the desktop
// says so, dark otherwise, ImGui's own colours either way.
void apply_theme(Appearance appearance) {
  if (appearance == Appearance::light) {
    ImGui::StyleColorsLight();
  } else {
    ImGui::StyleColorsDark();
  }
}

Appearance shown_as(Appearance appearance) {
  return appearance == Appearance::light ? Appearance::light : Appearance::dark;
}

void event_loop(GLFWwindow* window, FrameApp& app, ShellFrameContext& ctx, InputState& input,
                const DesktopTheme& theme) {
  LoopState state;
  state.refresh_period = refresh_period();
  ShownPicture picture;
  Appearance theme_shown = Appearance::dark;  // ImGui's context starts dark
  const auto refresh = [&] {
    state.frames_owed = input.frames_owed;
    state.keyboard_pending = input_queued();
    state.deadline = ctx.deadline;
    state.theme_changed = shown_as(theme.current()) != theme_shown;
  };
  while (!glfwWindowShouldClose(window)) {
    refresh();
    wait_for_events(plan_wait(state, PacingClock::now()));
    if (glfwWindowShouldClose(window)) break;
    refresh();
    if (!frame_due(state, PacingClock::now())) continue;

    if (state.theme_changed) {
      theme_shown = shown_as(theme.current());
      apply_theme(theme_shown);
    }
    if (input.picture_lost) {
      picture.forget();
      input.picture_lost = false;
    }
    run_frame(window, app, ctx, &picture);
    if (input.frames_owed > 0) --input.frames_owed;

    state.input_held = input_held();
    if (const auto blink = caret_blink_change(window)) ctx.request_repaint_after(*blink);
  }
}

}  // namespace

std::optional<RunError> run_window(const WindowOptions& options, const AppFactory& create_app) {
  // The desktop's appearance is asked for first, so that the answer is in by
  // the first frame: creating the window takes longer. Its watcher wakes the
  // loop through GLFW once GLFW is up, and is declared after the session so
  // that it stops before GLFW ends.
  std::atomic<bool> glfw_up{false};
  std::optional<GlfwSession> glfw;
  const std::unique_ptr<DesktopTheme> theme = watch_desktop_theme([&glfw_up] {
    if (glfw_up.load()) glfwPostEmptyEvent();
  });
  end_on_lost_display();
  if (!glfw.emplace().ok()) return RunError{glfw->failure("The window system could not be initialised")};
  glfw_up.store(true);

  // Over the making of the window, its context and the renderer, where the
  // GL driver crashes when the display goes away.
  std::optional<LostDisplayCrashGuard> crash_guard(std::in_place);
  const NativeWindow window(options);
  if (window.get() == nullptr) return RunError{glfw->failure("The window could not be created")};
  startup_mark("window");

  InputState input;
  if (!options.resizable) {
    input.width_points = options.width_points;
    input.height_points = options.height_points;
  }
  install_input_callbacks(window.get(), input);
  ShellFrameContext ctx;
  measure_scale(window.get(), ctx);

  const ImGuiToolkit toolkit(window.get(), *glfw);
  if (!toolkit.ok()) return RunError{glfw->failure("The OpenGL 3 renderer could not be set up")};
  crash_guard.reset();

  // The application goes before the toolkit it draws with.
  if (const std::unique_ptr<FrameApp> app = create_app()) event_loop(window.get(), *app, ctx, input, *theme);
  return std::nullopt;
}
