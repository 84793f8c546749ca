// The window shell: the owners of GLFW, the window and the ImGui toolkit,
// set up in order and torn down in reverse by their destructors, and the
// steps of the event-driven loop that main runs. The wait sleeps in the
// window system until input arrives, the application's earliest repaint
// deadline is due or the caret of a focused text field changes its blink
// state; a plain render-every-vsync loop would burn a core under Xvfb, where
// vsync does not throttle.

#include "shell/window.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "core/startup_trace.h"
#include "shell/accessibility.h"
#include "shell/desktop_theme.h"
#include "shell/frame_pacing.h"
#include "shell/frame_step.h"
#include "shell/glfw_session.h"
#include "shell/imgui_toolkit.h"
#include "shell/input_callbacks.h"
#include "shell/native_window.h"
#include "shell/platform.h"
#include "shell/shell_frame_context.h"
#include "shell/widget_theme.h"
#include "shell/window_system.h"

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
// a press and a release of one key over two frames, and the frame step a
// modifier's change after another key's press, so none is lost).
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

Appearance shown_as(Appearance appearance) {
  return appearance == Appearance::light ? Appearance::light : Appearance::dark;
}

// The accessible picture the frame described, placed on the screen: where
// the client area is, how many screen units a point is, whether the window
// has the desktop's focus.
void publish_picture(GLFWwindow* window, FrameApp& app, const ShellFrameContext& ctx,
                     AccessibilityBridge& bridge) {
  AccessibleBoard& board = app.accessible_picture();
  glfwGetWindowPos(window, &board.screen_x, &board.screen_y);
  board.scale = ctx.scale();
  board.window_active = glfwGetWindowAttrib(window, GLFW_FOCUSED) != 0;
  bridge.publish(board);
}

// Frames asked for from other threads: a flag the loop reads when it wakes,
// and GLFW's empty event to wake it, posted only while GLFW is up.
class LoopWake {
 public:
  void open() {
    const std::scoped_lock hold(lock);
    opened = true;
  }
  // Before GLFW ends; every later wake does nothing.
  void close() {
    const std::scoped_lock hold(lock);
    opened = false;
  }
  void wake() {
    woken.store(true, std::memory_order_release);
    const std::scoped_lock hold(lock);
    if (opened) glfwPostEmptyEvent();
  }
  bool take() { return woken.exchange(false, std::memory_order_acq_rel); }

 private:
  std::mutex lock;
  bool opened = false;
  std::atomic<bool> woken{false};
};

}  // namespace

struct Window::Parts {
  std::optional<GlfwSession> glfw;
  // After the session, so that it stops before GLFW ends.
  std::unique_ptr<DesktopTheme> theme;
  // Before the window, whose callbacks reach it.
  InputState input;
  std::optional<NativeWindow> window;
  ShellFrameContext ctx;
  std::optional<ImGuiToolkit> toolkit;
  // Set by the accessibility bridge, from its own thread, when it has
  // requests for the board or a new listener.
  std::atomic<bool> accessibility_woken{false};
  std::shared_ptr<LoopWake> wake = std::make_shared<LoopWake>();
  // After the window it hooks and the flag it sets, so that it stops first.
  std::unique_ptr<AccessibilityBridge> accessibility;
  LoopState state;
  ShownPicture picture;
  bool refresh_period_read = false;
  // None until the first frame applies one: ImGui's own dark is not the theme's.
  std::optional<Appearance> theme_shown;
  std::optional<SystemColors> contrast_shown;

  // What the wait must know, fresh from the callbacks and the last frame.
  void refresh() {
    // A request is performed like input, with the frames the toolkit needs
    // to settle after it (a focus request lands a frame later).
    if (accessibility_woken.exchange(false, std::memory_order_acq_rel)) {
      input.frames_owed = std::max(input.frames_owed, frames_after_input);
    }
    // One frame shows what another thread made ready.
    if (wake->take()) input.frames_owed = std::max(input.frames_owed, 1);
    state.frames_owed = input.frames_owed;
    state.keyboard_pending = input_queued();
    state.deadline = ctx.deadline;
    state.theme_changed =
        shown_as(theme->current()) != theme_shown || theme->high_contrast() != contrast_shown;
  }
};

Window::Window(const WindowOptions& options) : parts(std::make_unique<Parts>()) {
  Parts& p = *parts;
  // Process-wide, before any thread: a write to a connection whose far end
  // went (the accessibility bus, an HTTP peer) fails as a value.
  ignore_broken_pipe();
  if (!p.glfw.emplace().ok()) {
    failed = RunError{p.glfw->failure("The window system could not be initialised")};
    return;
  }
  // The desktop's appearance is asked for before the window is made, so that
  // the answer is in by the first frame: creating the window takes longer.
  // Not before glfwInit: with any other thread started first, even one that
  // has already ended, glfwInit took 10 ms longer on X11.
  p.theme = watch_desktop_theme([] { glfwPostEmptyEvent(); });
  p.wake->open();

  // Over the making of the window, its context and the renderer, where the
  // GL driver crashes when the display goes away.
  std::optional<LostDisplayCrashGuard> crash_guard(std::in_place);
  if (p.window.emplace(options).get() == nullptr) {
    failed = RunError{p.glfw->failure("The window could not be created")};
    return;
  }
  startup_mark("window");
  if (options.window_created) options.window_created();

  if (!options.resizable) {
    p.input.width_points = options.width_points;
    p.input.height_points = options.height_points;
  }
  install_input_callbacks(p.window->get(), p.input);
  measure_scale(p.window->get(), p.ctx);

  if (!p.toolkit.emplace(*p.window, *p.glfw).ok()) {
    failed = RunError{p.glfw->failure(p.toolkit->failure().c_str())};
    return;
  }
  crash_guard.reset();
  p.window->show();

  // The bridge wakes the loop through GLFW and hooks the window. Starting it
  // only starts its thread: no bus, a slow one or a refused thread leave a
  // bridge that serves nothing, and the first frame waits for none of it.
  p.accessibility = start_accessibility(p.window->platform_handle(), [&woken = p.accessibility_woken] {
    woken.store(true, std::memory_order_release);
    glfwPostEmptyEvent();
  });
  startup_mark("accessibility");
}

Window::~Window() {
  // Wakes from threads that outlive the window (a fetch nobody waits for)
  // must not reach GLFW once it ends.
  parts->wake->close();
}

std::function<void()> Window::waker() const {
  return [wake = parts->wake] { wake->wake(); };
}

bool Window::wait_for_frame() {
  if (failed) return false;
  Parts& p = *parts;
  GLFWwindow* window = p.window->get();
  while (!glfwWindowShouldClose(window)) {
    p.refresh();
    wait_for_events(plan_wait(p.state, PacingClock::now()));
    if (glfwWindowShouldClose(window)) {
      end_if_window_system_lost();
      break;
    }
    p.refresh();
    if (!frame_due(p.state, PacingClock::now())) continue;

    if (p.state.theme_changed) {
      p.theme_shown = shown_as(p.theme->current());
      p.contrast_shown = p.theme->high_contrast();
      apply_widget_theme(*p.theme_shown, p.contrast_shown);
      p.ctx.colors = p.contrast_shown ? high_contrast_palette(*p.contrast_shown) : board_palette;
    }
    if (p.input.picture_lost) {
      p.picture.forget();
      p.input.picture_lost = false;
    }
    return true;
  }
  return false;
}

void Window::run_frame(FrameApp& app) {
  Parts& p = *parts;
  GLFWwindow* window = p.window->get();
  app.receive_accessible_requests(p.accessibility->take_requests());
  ::run_frame(window, p.toolkit->painter(), app, p.ctx, &p.picture);
  publish_picture(window, app, p.ctx, *p.accessibility);
  if (p.input.frames_owed > 0) --p.input.frames_owed;
  // Only held input is paced by the display's refresh, never the first
  // frame; the query (a round trip to the display) waits until that frame
  // is on screen.
  if (!p.refresh_period_read) {
    p.state.refresh_period = refresh_period();
    p.refresh_period_read = true;
  }

  p.state.input_held = input_held();
  if (const auto blink = caret_blink_change(window)) p.ctx.request_repaint_after(*blink);
}
