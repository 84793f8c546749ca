/*
 * Events enter at the back through push and leave from the front through take_batch, so whatever
 * does not fit one batch stays queued, in order, for the next call. push may turn one repeat into
 * two events, judged by the time it stored for that key's last press. take_batch starts its limits
 * afresh on each call, so a non-empty queue gives up at least one event.
 */
#include "shell/keyboard_queue.h"

#include <algorithm>

#include <GLFW/glfw3.h>

namespace {

// The keys whose state ImGui 1.86 reads: those the GLFW back end puts into
// io.KeyMap, and the modifiers. Any other key only brings its character, so
// its edges need no frame of their own, and typed digits flow at the rate
// they are typed instead of one a frame.
constexpr int keys_imgui_reads[] = {
    GLFW_KEY_TAB,       GLFW_KEY_LEFT,        GLFW_KEY_RIGHT,       GLFW_KEY_UP,
    GLFW_KEY_DOWN,      GLFW_KEY_PAGE_UP,     GLFW_KEY_PAGE_DOWN,   GLFW_KEY_HOME,
    GLFW_KEY_END,       GLFW_KEY_INSERT,      GLFW_KEY_DELETE,      GLFW_KEY_BACKSPACE,
    GLFW_KEY_SPACE,     GLFW_KEY_ENTER,       GLFW_KEY_ESCAPE,      GLFW_KEY_KP_ENTER,
    GLFW_KEY_A,         GLFW_KEY_C,           GLFW_KEY_V,           GLFW_KEY_X,
    GLFW_KEY_Y,         GLFW_KEY_Z,           GLFW_KEY_LEFT_SHIFT,  GLFW_KEY_LEFT_CONTROL,
    GLFW_KEY_LEFT_ALT,  GLFW_KEY_LEFT_SUPER,  GLFW_KEY_RIGHT_SHIFT, GLFW_KEY_RIGHT_CONTROL,
    GLFW_KEY_RIGHT_ALT, GLFW_KEY_RIGHT_SUPER,
};

bool imgui_reads(int key) {
  return std::find(std::begin(keys_imgui_reads), std::end(keys_imgui_reads), key) !=
         std::end(keys_imgui_reads);
}

}  // namespace

void KeyboardQueue::push(const KeyboardEvent& event, Clock::time_point at) {
  // GLFW reports an unknown key as -1, which must not index pressed_at.
  const bool tracked = !event.is_character && event.key >= 0 && event.key < static_cast<int>(key_count);
  if (!tracked) {
    events.push_back(event);
    return;
  }
  std::optional<Clock::time_point>& pressed = pressed_at[static_cast<std::size_t>(event.key)];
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
      // Pressed at 0 ms, a repeat at 100 ms is split, while one at 150 ms or later, or without a
      // recorded press, stays a repeat.
      if (pressed && at - *pressed < merged_keystroke_window) {
        KeyboardEvent release = event;
        release.action = KeyAction::release;
        KeyboardEvent press = event;
        press.action = KeyAction::press;
        events.push_back(release);
        events.push_back(press);
        // The next repeat is measured from this second keystroke.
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
      // Press A, its character, release A: the first batch holds the press, the second the
      // character and the release.
      if (key_pressed) break;
    } else if (event.action != KeyAction::repeat && event.key >= 0 &&
               event.key < static_cast<int>(key_count) && imgui_reads(event.key)) {
      const auto index = static_cast<std::size_t>(event.key);
      if (changed[index]) break;
      changed[index] = true;
      if (event.action == KeyAction::press) key_pressed = true;
    }
    // Copied before the pop, which ends the life of what `event` refers to.
    batch.push_back(event);
    events.pop_front();
  }
  return batch;
}
