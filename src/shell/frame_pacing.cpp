#include "shell/frame_pacing.h"

#include <algorithm>
#include <cmath>

WaitPlan plan_wait(const LoopState& state, PacingClock::time_point now) {
  if (state.frames_owed > 0 || state.keyboard_pending || state.theme_changed) return {WaitPlan::Kind::poll, {}};
  std::optional<std::chrono::nanoseconds> timeout;
  // Vsync does not pace frames everywhere (Xvfb), so a held button or key
  // waits one refresh period, or less when input comes, instead of spinning.
  if (state.input_held) timeout = state.refresh_period;
  if (state.deadline) {
    const auto until_deadline = std::max(std::chrono::nanoseconds::zero(),
                                         std::chrono::duration_cast<std::chrono::nanoseconds>(*state.deadline - now));
    timeout = timeout ? std::min(*timeout, until_deadline) : until_deadline;
  }
  if (!timeout) return {WaitPlan::Kind::wait, {}};
  if (*timeout <= std::chrono::nanoseconds::zero()) return {WaitPlan::Kind::poll, {}};
  return {WaitPlan::Kind::wait_until, *timeout};
}

bool frame_due(const LoopState& state, PacingClock::time_point now) {
  return state.frames_owed > 0 || state.keyboard_pending || state.input_held || state.theme_changed ||
         (state.deadline && now >= *state.deadline);
}

std::chrono::nanoseconds caret_blink_delay(float cursor_anim) {
  // In float, as ImGui decides, so that a value right at a boundary falls on
  // the same side here as there.
  constexpr float period = 1.2f;
  constexpr float visible = 0.8f;
  float seconds = 0.0f;
  if (cursor_anim <= 0.0f) {
    seconds = visible - cursor_anim;
  } else {
    const float phase = std::fmod(cursor_anim, period);
    seconds = phase <= visible ? visible - phase : period - phase;
  }
  // Land just past the change, so that the frame really shows the new state
  // and the next delay is not a few nanoseconds long.
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::duration<double>(static_cast<double>(seconds) + 0.002));
}
