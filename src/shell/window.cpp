// The window shell: one GLFW window with an OpenGL 3 context, Dear ImGui on
// top, and an event-driven loop. The loop sleeps in the window system until
// input arrives, the application's earliest repaint deadline is due or the
// caret of a focused text field changes its blink state; a plain
// render-every-vsync loop would burn a core under Xvfb, where vsync does not
// throttle.

#include "shell/window.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>

#include "shell/frame_pacing.h"

namespace {

// GLFW reports errors through a plain C callback without a user pointer, so
// the last description has to live where that callback can reach it.
std::string glfw_last_error;

void keep_glfw_error(int /*code*/, const char* description) {
  glfw_last_error = description != nullptr ? description : "";
}

RunError glfw_failure(const char* fallback) {
  return RunError{glfw_last_error.empty() ? std::string(fallback) : glfw_last_error};
}

enum class Appearance { light, dark, unreported };

// The system's light or dark appearance. GLFW 3.3 reports none on any
// platform and the program reads no environment variable, so a port that can
// ask its platform answers here.
Appearance system_appearance() { return Appearance::unreported; }

void apply_theme(Appearance appearance) {
  if (appearance == Appearance::light) {
    ImGui::StyleColorsLight();
  } else {
    ImGui::StyleColorsDark();
  }
}

struct ContextHints {
  int major = 3;
  int minor = 0;
  bool core_forward_compatible = false;
  const char* glsl_version = "#version 130";
};

// macOS offers OpenGL 3 only as a forward-compatible core profile; elsewhere
// a plain 3.0 context is what Mesa's software renderer gives most readily.
ContextHints context_hints() {
#ifdef __APPLE__
  return ContextHints{3, 2, true, "#version 150"};
#else
  return ContextHints{};
#endif
}

// What the GLFW callbacks reach through the window's user pointer.
struct InputState {
  KeyboardQueue keyboard;
  int frames_owed = frames_after_input;
};

InputState& input_of(GLFWwindow* window) {
  return *static_cast<InputState*>(glfwGetWindowUserPointer(window));
}

void note_input(GLFWwindow* window) { input_of(window).frames_owed = frames_after_input; }

void install_callbacks(GLFWwindow* window) {
  glfwSetKeyCallback(window, [](GLFWwindow* w, int key, int scancode, int action, int mods) {
    const KeyAction key_action = action == GLFW_PRESS     ? KeyAction::press
                                 : action == GLFW_RELEASE ? KeyAction::release
                                                          : KeyAction::repeat;
    input_of(w).keyboard.push(KeyboardEvent{false, key, scancode, key_action, mods, 0}, PacingClock::now());
    note_input(w);
  });
  glfwSetCharCallback(window, [](GLFWwindow* w, unsigned int codepoint) {
    input_of(w).keyboard.push(KeyboardEvent{true, 0, 0, KeyAction::press, 0, codepoint}, PacingClock::now());
    note_input(w);
  });
  glfwSetMouseButtonCallback(window, [](GLFWwindow* w, int button, int action, int mods) {
    ImGui_ImplGlfw_MouseButtonCallback(w, button, action, mods);
    note_input(w);
  });
  // The 1.86 back end reads the cursor position itself each frame; the
  // callback only has to wake the loop.
  glfwSetCursorPosCallback(window, [](GLFWwindow* w, double, double) { note_input(w); });
  glfwSetScrollCallback(window, [](GLFWwindow* w, double x, double y) {
    ImGui_ImplGlfw_ScrollCallback(w, x, y);
    note_input(w);
  });
  glfwSetWindowFocusCallback(window, [](GLFWwindow* w, int focused) {
    ImGui_ImplGlfw_WindowFocusCallback(w, focused);
    note_input(w);
  });
  glfwSetCursorEnterCallback(window, [](GLFWwindow* w, int entered) {
    ImGui_ImplGlfw_CursorEnterCallback(w, entered);
    note_input(w);
  });
  glfwSetWindowRefreshCallback(window, [](GLFWwindow* w) { note_input(w); });
  glfwSetFramebufferSizeCallback(window, [](GLFWwindow* w, int, int) { note_input(w); });
  glfwSetMonitorCallback(ImGui_ImplGlfw_MonitorCallback);
}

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
  const auto down = [](bool d) { return d; };
  return std::any_of(std::begin(io.MouseDown), std::end(io.MouseDown), down) ||
         std::any_of(std::begin(io.KeysDown), std::end(io.KeysDown), down);
}

// Time until the caret of the focused, active text field next appears or
// disappears; none when no caret blinks.
std::optional<std::chrono::nanoseconds> caret_blink_change(GLFWwindow* window) {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  if (!g.IO.ConfigInputTextCursorBlink || g.ActiveId == 0 || g.InputTextState.ID != g.ActiveId) {
    return std::nullopt;
  }
  if (glfwGetWindowAttrib(window, GLFW_FOCUSED) == 0) return std::nullopt;
  return caret_blink_delay(g.InputTextState.CursorAnim);
}

// Hands the next batch of held-back keyboard events to the ImGui back end.
bool forward_keyboard(GLFWwindow* window, KeyboardQueue& keyboard) {
  const std::vector<KeyboardEvent> batch = keyboard.take_batch();
  for (const KeyboardEvent& event : batch) {
    if (event.is_character) {
      ImGui_ImplGlfw_CharCallback(window, event.codepoint);
    } else {
      const int action = event.action == KeyAction::press     ? GLFW_PRESS
                         : event.action == KeyAction::release ? GLFW_RELEASE
                                                              : GLFW_REPEAT;
      ImGui_ImplGlfw_KeyCallback(window, event.key, event.scancode, action, event.mods);
    }
  }
  return !batch.empty();
}

void measure_scale(GLFWwindow* window, ShellFrameContext& ctx) {
  int window_width = 0;
  int window_height = 0;
  int framebuffer_width = 0;
  int framebuffer_height = 0;
  glfwGetWindowSize(window, &window_width, &window_height);
  glfwGetFramebufferSize(window, &framebuffer_width, &framebuffer_height);
  float content_x = 1.0f;
  float content_y = 1.0f;
  glfwGetWindowContentScale(window, &content_x, &content_y);
  ctx.density = window_width > 0 && framebuffer_width > 0
                    ? static_cast<float>(framebuffer_width) / static_cast<float>(window_width)
                    : 1.0f;
  // Where window coordinates are pixels (X11, Windows) the content scale is
  // all toolkit scaling; where they are points (macOS) the framebuffer
  // density absorbs it and the toolkit counts in points.
  ctx.scale = content_x > 0.0f ? content_x / ctx.density : 1.0f;
}

void run_frame(GLFWwindow* window, FrameApp& app, ShellFrameContext& ctx) {
  ctx.begin_frame();
  measure_scale(window, ctx);
  if (app.prepare_frame(ctx)) {
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
    // The pixels live on the GPU now; the CPU copy would only hold memory.
    ImGui::GetIO().Fonts->ClearTexData();
  }
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  ImGui::NewFrame();
  app.update(ctx);
  ImGui::Render();

  int framebuffer_width = 0;
  int framebuffer_height = 0;
  glfwGetFramebufferSize(window, &framebuffer_width, &framebuffer_height);
  glViewport(0, 0, framebuffer_width, framebuffer_height);
  // The toolkit's default clear colour, premultiplied; the panel covers it.
  glClearColor(9.0f / 255.0f, 9.0f / 255.0f, 9.0f / 255.0f, 180.0f / 255.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  glfwSwapBuffers(window);

  if (ctx.clipboard) glfwSetClipboardString(window, ctx.clipboard->c_str());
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

void event_loop(GLFWwindow* window, FrameApp& app, ShellFrameContext& ctx, InputState& input) {
  LoopState state;
  state.refresh_period = refresh_period();
  const auto refresh = [&] {
    state.frames_owed = input.frames_owed;
    state.keyboard_pending = !input.keyboard.empty();
    state.deadline = ctx.deadline;
  };
  while (!glfwWindowShouldClose(window)) {
    refresh();
    wait_for_events(plan_wait(state, PacingClock::now()));
    if (glfwWindowShouldClose(window)) break;
    refresh();
    if (!frame_due(state, PacingClock::now())) continue;

    if (forward_keyboard(window, input.keyboard)) input.frames_owed = frames_after_input;
    run_frame(window, app, ctx);
    if (input.frames_owed > 0) --input.frames_owed;

    state.input_held = input_held();
    if (const auto blink = caret_blink_change(window)) ctx.request_repaint_after(*blink);
  }
}

void set_window_hints(const WindowOptions& options) {
  glfwWindowHint(GLFW_RESIZABLE, options.resizable ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
  glfwWindowHintString(GLFW_X11_CLASS_NAME, options.app_name.c_str());
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, options.app_name.c_str());
  glfwWindowHint(GLFW_SAMPLES, 0);
  glfwWindowHint(GLFW_DEPTH_BITS, 0);
  glfwWindowHint(GLFW_STENCIL_BITS, 0);
  const ContextHints hints = context_hints();
  glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_API);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, hints.major);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, hints.minor);
  if (hints.core_forward_compatible) {
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  }
}

void setup_imgui(float ui_scale) {
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // nothing is persisted between runs
  io.LogFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  apply_theme(system_appearance());
  ImGui::GetStyle().ScaleAllSizes(ui_scale);
}

}  // namespace

std::optional<RunError> run_window(const WindowOptions& options, const AppFactory& create_app) {
  glfw_last_error.clear();
  glfwSetErrorCallback(keep_glfw_error);
  if (glfwInit() == GLFW_FALSE) return glfw_failure("The window system could not be initialised");

  set_window_hints(options);
  GLFWwindow* window =
      glfwCreateWindow(options.width_points, options.height_points, options.title.c_str(), nullptr, nullptr);
  if (window == nullptr) {
    RunError failure = glfw_failure("The window could not be created");
    glfwTerminate();
    return failure;
  }
  glfwSetWindowTitle(window, options.title.c_str());
  if (!options.resizable) {
    // The size is in screen coordinates after any scaling to the monitor.
    int width = 0;
    int height = 0;
    glfwGetWindowSize(window, &width, &height);
    glfwSetWindowSizeLimits(window, width, height, width, height);
  }
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);

  InputState input;
  glfwSetWindowUserPointer(window, &input);

  ShellFrameContext ctx;
  measure_scale(window, ctx);
  setup_imgui(ctx.scale);
  ImGui_ImplGlfw_InitForOpenGL(window, /*install_callbacks=*/false);
  install_callbacks(window);
  // Any description GLFW left so far belongs to something that did not stop
  // the run; do not pin it on the renderer.
  glfw_last_error.clear();
  // Creating the renderer's objects now, rather than inside the first frame,
  // keeps that frame's font upload the only one after the application's
  // fonts are built.
  if (!ImGui_ImplOpenGL3_Init(context_hints().glsl_version) || !ImGui_ImplOpenGL3_CreateDeviceObjects()) {
    RunError failure = glfw_failure("The OpenGL 3 renderer could not be set up");
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
    return failure;
  }

  ImGui::GetIO().Fonts->ClearTexData();

  {
    std::unique_ptr<FrameApp> app = create_app();
    if (app) event_loop(window, *app, ctx, input);
  }  // the application goes before the toolkit it draws with

  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  glfwSetMonitorCallback(nullptr);
  glfwDestroyWindow(window);
  glfwTerminate();
  return std::nullopt;
}
