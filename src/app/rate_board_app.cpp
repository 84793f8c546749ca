// The application object's construction and frame cycle: the one-time font
// step, the take-over of a finished fetch, and the board's panel with its
// heading, subtitle, rates card and status line.

#include "app/rate_board_app.h"

#include <cfloat>
#include <chrono>
#include <future>
#include <string_view>
#include <utility>
#include <variant>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/app_environment.h"
#include "app/fonts.h"
#include "app/keyboard_navigation.h"
#include "board/board_layout.h"
#include "board/draw_units.h"
#include "board/font_roles.h"
#include "board/rate_card.h"
#include "board/status_line.h"
#include "core/palette.h"
#include "core/startup_trace.h"
#include "core/tracked_currency.h"
#include "core/ui_texts.h"
#include "feed/fetch_worker.h"
#include "feed/sheet_request.h"

namespace {

constexpr const char* panel_name = "##board";
constexpr std::chrono::nanoseconds outcome_poll_interval = std::chrono::milliseconds(100);

// A worker that ended without its outcome would otherwise keep the board
// loading and the refresh button disabled for the rest of the run.
constexpr std::string_view no_outcome_error = "fetch ended without a result";

// Reads a ready outcome once, which leaves the future invalid: the fetch is
// over either way.
FetchOutcome take_outcome(std::future<FetchOutcome>& outcome) {
  try {
    return outcome.get();
  } catch (const std::future_error&) {
    // broken_promise: no other error comes from a ready future read once.
    return FetchFailure{std::string(no_outcome_error)};
  }
}

}  // namespace

RateBoardApp::RateBoardApp() : RateBoardApp(AppEnvironment{}) {}

RateBoardApp::RateBoardApp(AppEnvironment env)
    : font_step(std::make_unique<FontStep>(env.fonts, std::move(env.font_search_started))) {
  environment = std::make_unique<const AppEnvironment>(std::move(env));
  for (const TrackedCurrency& currency : tracked_currencies) {
    amounts.emplace(std::string(currency.code), "100");
  }
  // The first fetch starts with the board but loads the HTTP library only
  // once the first frame is on screen: the load holds the dynamic loader's
  // lock for milliseconds, and the renderer's first draw (llvmpipe compiling
  // its draw code) needs that lock too. A board closed before its first
  // frame leaves the hold in place, so that no load starts while the
  // process ends.
  hold_http_library();
  start_fetch();
}

RateBoardApp::~RateBoardApp() = default;

void RateBoardApp::start_fetch() {
  if (loading()) return;
  error.reset();
  fetch_rx = spawn_fetch(environment->fetch);
}

void RateBoardApp::first_frame_shown() { release_http_library(); }

void RateBoardApp::hand_off_outcome(FrameContext& ctx) {
  if (!loading()) return;
  if (fetch_rx.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    ctx.request_repaint_after(outcome_poll_interval);
    return;
  }
  FetchOutcome outcome = take_outcome(fetch_rx);
  if (auto* success = std::get_if<RateSnapshot>(&outcome)) {
    snapshot = std::move(*success);
    error.reset();
  } else {
    error = std::move(std::get<FetchFailure>(outcome).error);
  }
}

bool RateBoardApp::prepare_frame(FrameContext& ctx) { return font_step->prepare(ctx); }

bool RateBoardApp::fonts_installed() const { return font_step->installed(); }

void RateBoardApp::receive_accessible_requests(std::vector<AccessibleRequest> requests) {
  accessible.receive(std::move(requests));
}

void RateBoardApp::update(FrameContext& ctx) {
  hand_off_outcome(ctx);
  steer_keyboard_navigation();
  accessible.begin(ctx);

  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->Pos);
  ImGui::SetNextWindowSize(viewport->Size);
  // Keyboard navigation stays on: it is how a focused button is activated.
  constexpr ImGuiWindowFlags panel_flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                           ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings |
                                           ImGuiWindowFlags_NoBringToFrontOnFocus |
                                           ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
  const float margin = points(ctx, 18.0f);
  const Palette& palette = ctx.palette();
  ImGui::PushStyleColor(ImGuiCol_WindowBg, to_imgui_vec4(palette.panel_fill));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(margin, margin));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  // The board never scrolls, not even to bring a widget the keyboard focused
  // into view: a scroll the toolkit asked for is dropped before it applies.
  // Internal: no public call cancels a scroll that navigation requested.
  if (ImGuiWindow* panel = ImGui::FindWindowByName(panel_name)) {
    panel->ScrollTarget = ImVec2(FLT_MAX, FLT_MAX);
    panel->Scroll = ImVec2(0.0f, 0.0f);
  }
  ImGui::Begin(panel_name, nullptr, panel_flags);
  // The panel's own frame is fixed at Begin; what is inside keeps the theme.
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor();

  show_label(ui_text::app_name, FontRole::heading, palette.title_color);
  accessible.add_item(accessible_id_heading, AccessibleRole::heading, std::string(ui_text::app_name), ctx)
      .text = ui_text::app_name;
  show_label(ui_text::subtitle, FontRole::caption, palette.muted_color);
  accessible.add_item(accessible_id_subtitle, AccessibleRole::label, std::string(ui_text::subtitle), ctx)
      .text = ui_text::subtitle;
  add_vertical_space(ctx, 12.0f);
  show_rate_card(*this, palette, ctx);
  if (snapshot) startup_mark("rates_shown");
  add_vertical_space(ctx, 14.0f);
  show_status_line(*this, palette.error_color, palette.muted_color, ctx);

  ImGui::End();
  accessible.end();
}
