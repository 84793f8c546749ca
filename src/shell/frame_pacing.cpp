#include "shell/frame_pacing.h"

#include <algorithm>
#include <array>
#include <cmath>

WaitPlan plan_wait(const LoopState& state, PacingClock::time_point now) {
  if (state.frames_owed > 0 || state.keyboard_pending) return {WaitPlan::Kind::poll, {}};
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
  return state.frames_owed > 0 || state.keyboard_pending || state.input_held ||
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

void KeyboardQueue::push(const KeyboardEvent& event, PacingClock::time_point at) {
  const bool tracked = !event.is_character && event.key >= 0 && event.key < static_cast<int>(key_count);
  if (!tracked) {
    events.push_back(event);
    return;
  }
  std::optional<PacingClock::time_point>& pressed = pressed_at[static_cast<std::size_t>(event.key)];
  switch (event.action) {
    case KeyAction::press:
      pressed = at;
      events.push_back(event);
      break;
    case KeyAction::release:
      pressed.reset();
      events.push_back(event);
      break;
    case KeyAction::repeat:
      if (pressed && at - *pressed < merged_keystroke_window) {
        KeyboardEvent release = event;
        release.action = KeyAction::release;
        KeyboardEvent press = event;
        press.action = KeyAction::press;
        events.push_back(release);
        events.push_back(press);
        pressed = at;
      } else {
        events.push_back(event);
      }
      break;
  }
}

std::vector<KeyboardEvent> KeyboardQueue::take_batch() {
  std::array<bool, key_count> changed{};
  bool key_pressed = false;
  std::vector<KeyboardEvent> batch;
  while (!events.empty()) {
    const KeyboardEvent& event = events.front();
    if (event.is_character) {
      if (key_pressed) break;
    } else if (event.action != KeyAction::repeat && event.key >= 0 && event.key < static_cast<int>(key_count)) {
      const auto index = static_cast<std::size_t>(event.key);
      if (changed[index]) break;
      changed[index] = true;
      if (event.action == KeyAction::press) key_pressed = true;
    }
    batch.push_back(event);
    events.pop_front();
  }
  return batch;
}

void ShellFrameContext::request_repaint_after(std::chrono::nanoseconds delay) {
  const auto due = PacingClock::now() + std::max(delay, std::chrono::nanoseconds::zero());
  if (!deadline || due < *deadline) deadline = due;
}
