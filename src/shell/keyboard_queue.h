#pragma once
// Keyboard events held back until ImGui can see them. ImGui 1.86 reads key
// state once per frame, so a press and a release of one key inside one poll
// would cancel out and the key would be lost; the queue spreads such events
// over successive frames, in their order. ImGui 1.87's input queue
// (io.AddKeyEvent and io.AddInputCharacter keep every edge in order) does
// this itself; with it this file goes.
//
// GLFW on X11 also folds a release followed at once by a press of the same
// key into a repeat, since that is how the server's auto-repeat looks. A
// repeat this soon after the key went down is a second keystroke, so the
// queue turns it back into a release and a press. A real auto-repeat starts
// only after the server's repeat delay and stays a repeat, which ImGui
// ignores in favour of its own.

#include <array>
#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

enum class KeyAction { press, release, repeat };

struct KeyboardEvent {
  bool is_character = false;
  int key = 0;
  int scancode = 0;
  KeyAction action = KeyAction::press;
  int mods = 0;
  unsigned int codepoint = 0;
};

class KeyboardQueue {
 public:
  using Clock = std::chrono::steady_clock;

  // The longest gap between a press and a repeat that still counts as a
  // second keystroke; auto-repeat delays are longer.
  static constexpr std::chrono::milliseconds merged_keystroke_window{150};

  void push(const KeyboardEvent& event, Clock::time_point at);
  [[nodiscard]] bool empty() const { return events.empty(); }

  // Removes and returns the events the next frame can take without losing
  // an edge: a key that ImGui reads ends the batch when it already changed in
  // it, and a character ends it after a press of such a key, since a text
  // field handles a frame's characters before its keys. Keys ImGui does not
  // read (digits, most letters) bring only their characters and never end it.
  [[nodiscard]] std::vector<KeyboardEvent> take_batch();

 private:
  std::deque<KeyboardEvent> events;
  // GLFW key codes stay below 512, the size of ImGui 1.86's key array.
  static constexpr std::size_t key_count = 512;
  std::array<std::optional<Clock::time_point>, key_count> pressed_at{};
};
