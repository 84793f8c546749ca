// The application object's construction and frame cycle: the one-time font
// step, the take-over of a finished fetch, and the board's panel with its
// heading, subtitle, rates card and status line.

#include "app/rate_board_app.h"

#include <cfloat>
#include <chrono>
#include <string_view>
#include <utility>
#include <variant>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/app_environment.h"
#include "app/keyboard_navigation.h"
#include "app/cjk_font.h"
#include "board/board_layout.h"
#include "board/draw_units.h"
#include "board/font_roles.h"
#include "board/rate_card.h"
#include "board/status_line.h"
#include "core/palette.h"
#include "core/startup_trace.h"
#include "core/tracked_currency.h"
#include "core/ui_texts.h"
#include "feed/outcome_channel.h"
#include "feed/sheet_request.h"

namespace {

constexpr const char* panel_name = "##board";
constexpr std::chrono::nanoseconds outcome_poll_interval = std::chrono::milliseconds(100);

// New characters baked per atlas build. A build redoes every glyph, so a long
// paste is spread over frames that each stay short (bench/typed_glyphs_bench).
constexpr std::size_t typed_glyphs_per_build = 200;

// A worker that ended without sending would otherwise keep the board loading
// and the refresh button disabled for the rest of the run.
constexpr std::string_view closed_channel_error = "fetch ended without a result";

}  // namespace

RateBoardApp::RateBoardApp() : RateBoardApp(AppEnvironment{}) {}

RateBoardApp::RateBoardApp(AppEnvironment env)
    : fonts(std::move(env.prepared_fonts)),
      font_raster_scale(env.prepared_raster_scale),
      environment(std::make_unique<const AppEnvironment>(std::move(env))) {
  for (const TrackedCurrency& currency : tracked_currencies) {
    amounts.emplace(std::string(currency.code), "100");
  }
  start_fetch();
}

RateBoardApp::~RateBoardApp() = default;

void RateBoardApp::start_fetch() {
  if (loading) return;
  loading = true;
  error.reset();
  // Idempotent; it must have run before any fetch thread exists.
  prepare_http_client();
  fetch_rx = std::make_unique<OutcomeReceiver>(spawn_fetch(environment->fetch));
}

void RateBoardApp::hand_off_outcome(FrameContext& ctx) {
  if (!fetch_rx) return;
  OutcomePoll poll = fetch_rx->try_receive();
  if (poll.status == PollStatus::empty) {
    ctx.request_repaint_after(outcome_poll_interval);
    return;
  }
  FetchOutcome outcome = poll.status == PollStatus::received && poll.outcome
                             ? std::move(*poll.outcome)
                             : FetchOutcome{FetchFailure{std::string(closed_channel_error)}};
  if (auto* success = std::get_if<RateSnapshot>(&outcome)) {
    snapshot = std::move(*success);
    error.reset();
  } else {
    error = std::move(std::get<FetchFailure>(outcome).error);
  }
  loading = false;
  fetch_rx.reset();
}

std::vector<std::string_view> RateBoardApp::field_texts() const {
  std::vector<std::string_view> texts;
  for (const TrackedCurrency& currency : tracked_currencies) {
    if (const auto it = amounts.find(std::string(currency.code)); it != amounts.end()) texts.emplace_back(it->second);
  }
  return texts;
}

bool RateBoardApp::prepare_frame(FrameContext& ctx) {
  ImGuiIO& io = ImGui::GetIO();
  if (!fonts_installed) {
    const float pixels_per_unit = ctx.pixels_per_unit();
    const float raster_scale = ctx.ui_scale() * pixels_per_unit;
    // Fonts prepared while the window opened are installed as they are,
    // unless the window's scale is not the one they were baked for.
    const bool prepared = fonts && io.Fonts->IsBuilt() && font_raster_scale == raster_scale;
    if (!fonts) fonts = std::make_unique<BoardFonts>(environment->fonts);
    font_raster_scale = raster_scale;
    if (!prepared) fonts->build(*io.Fonts, font_raster_scale, typed_glyphs.taken());
    // Fonts are baked at framebuffer density; drawing them scaled back keeps
    // their size in toolkit units while the pixels stay sharp.
    io.FontGlobalScale = 1.0f / pixels_per_unit;
    fonts_installed = true;
    startup_mark("atlas_installed");
    typed_glyphs_to_bake = false;
    return true;
  }
  if (!typed_glyphs_to_bake) return false;
  fonts->build(*io.Fonts, font_raster_scale, typed_glyphs.taken());
  typed_glyphs_to_bake = false;
  return true;
}

void RateBoardApp::take_typed_glyphs(FrameContext& ctx) {
  // Read after the fields took this frame's input, so the next frame draws
  // the new characters with their glyphs.
  if (typed_glyphs.take(field_texts(), typed_glyphs_per_build) == 0) return;
  typed_glyphs_to_bake = true;
  ctx.request_repaint_after(std::chrono::nanoseconds(0));
}

void RateBoardApp::update(FrameContext& ctx) {
  hand_off_outcome(ctx);
  steer_keyboard_navigation();

  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->Pos);
  ImGui::SetNextWindowSize(viewport->Size);
  // Keyboard navigation stays on: it is how a focused button is activated.
  constexpr ImGuiWindowFlags panel_flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                           ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings |
                                           ImGuiWindowFlags_NoBringToFrontOnFocus |
                                           ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
  const float margin = points(ctx, 18.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, to_imgui_vec4(board_palette.panel_fill));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(margin, margin));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  // The board never scrolls, not even to bring a widget the keyboard focused
  // into view: a scroll the toolkit asked for is dropped before it applies.
  if (ImGuiWindow* panel = ImGui::FindWindowByName(panel_name)) {
    panel->ScrollTarget = ImVec2(FLT_MAX, FLT_MAX);
    panel->Scroll = ImVec2(0.0f, 0.0f);
  }
  ImGui::Begin(panel_name, nullptr, panel_flags);
  // The panel's own frame is fixed at Begin; what is inside keeps the theme.
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor();

  show_label(ui_text::app_name, FontRole::heading, board_palette.title_color);
  show_label(ui_text::subtitle, FontRole::caption, board_palette.muted_color);
  add_vertical_space(ctx, 12.0f);
  show_rate_card(*this, board_palette, ctx);
  if (snapshot) startup_mark("rates_shown");
  add_vertical_space(ctx, 14.0f);
  show_status_line(*this, board_palette.error_color, board_palette.muted_color, ctx);

  ImGui::End();
  take_typed_glyphs(ctx);
}
