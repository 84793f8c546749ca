#include "shell/keyboard_queue.h"

void KeyboardQueue::push(const KeyboardEvent& event, Clock::time_point at) {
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
