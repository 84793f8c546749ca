#include "shell/keyboard_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

const KeyboardQueue::Clock::time_point start{std::chrono::seconds(1000)};

KeyboardEvent key(int code, KeyAction action) { return KeyboardEvent{false, code, 0, action, 0, 0}; }
KeyboardEvent character(unsigned int codepoint) { return KeyboardEvent{true, 0, 0, KeyAction::press, 0, codepoint}; }

// The batches as text: "K65+" a press of key 65, "K65-" its release, "K65r"
// a repeat, "'a" a character; batches separated by " | ".
std::string drain(KeyboardQueue& queue) {
  std::string out;
  while (!queue.empty()) {
    const auto batch = queue.take_batch();
    if (batch.empty()) return out + " | <stuck>";
    if (!out.empty()) out += " | ";
    std::string items;
    for (const auto& event : batch) {
      if (!items.empty()) items += ' ';
      if (event.is_character) {
        items += '\'';
        items += static_cast<char>(event.codepoint);
      } else {
        items += 'K' + std::to_string(event.key);
        items += event.action == KeyAction::press ? '+' : event.action == KeyAction::release ? '-' : 'r';
      }
    }
    out += items;
  }
  return out;
}

}  // namespace

TEST(KeyboardQueue, SpreadsAPressAndReleaseOfOneKeyOverTwoFrames) {
  KeyboardQueue queue;
  queue.push(key(259, KeyAction::press), start);
  queue.push(key(259, KeyAction::release), start);
  EXPECT_EQ(drain(queue), "K259+ | K259-");
}

// GLFW on X11 reports two fast strokes of one key as a press, a repeat and a
// release; the second stroke must reach ImGui as a press of its own.
TEST(KeyboardQueue, TurnsAnEarlyRepeatBackIntoASecondKeystroke) {
  KeyboardQueue queue;
  queue.push(key(259, KeyAction::press), start);
  queue.push(key(259, KeyAction::repeat), start + 1ms);
  queue.push(key(259, KeyAction::repeat), start + 2ms);
  queue.push(key(259, KeyAction::release), start + 3ms);
  EXPECT_EQ(drain(queue), "K259+ | K259- | K259+ | K259- | K259+ | K259-");
}

TEST(KeyboardQueue, LeavesTheAutoRepeatOfAHeldKeyToImGui) {
  KeyboardQueue queue;
  queue.push(key(259, KeyAction::press), start);
  EXPECT_EQ(drain(queue), "K259+");
  // The server's repeat delay has passed: repeats stay repeats, however fast.
  queue.push(key(259, KeyAction::repeat), start + 600ms);
  queue.push(key(259, KeyAction::repeat), start + 640ms);
  queue.push(key(259, KeyAction::repeat), start + 680ms);
  queue.push(key(259, KeyAction::release), start + 700ms);
  EXPECT_EQ(drain(queue), "K259r K259r K259r K259-");
}

TEST(KeyboardQueue, KeepsOrderWhileSplittingOnlyWhereAnEdgeWouldBeLost) {
  struct Case {
    const char* name;
    std::vector<KeyboardEvent> events;
    const char* batches;
  };
  const std::vector<Case> cases = {
      {"typed text stays in one frame", {character('a'), character('b'), character('c')}, "'a 'b 'c"},
      {"two keys held together", {key(341, KeyAction::press), key(65, KeyAction::press)}, "K341+ K65+"},
      {"ctrl+a tapped fast",
       {key(341, KeyAction::press), key(65, KeyAction::press), key(65, KeyAction::release),
        key(341, KeyAction::release)},
       "K341+ K65+ | K65- K341-"},
      {"double tap of one key",
       {key(257, KeyAction::press), key(257, KeyAction::release), key(257, KeyAction::press),
        key(257, KeyAction::release)},
       "K257+ | K257- | K257+ | K257-"},
      // A text field takes a frame's characters before its keys, so a
      // character typed after Backspace waits for the next frame.
      {"character after backspace",
       {character('a'), key(259, KeyAction::press), key(259, KeyAction::release), character('b')},
       "'a K259+ | K259- 'b"},
      {"character after a release alone", {key(65, KeyAction::release), character('x')}, "K65- 'x"},
      // ImGui reads no digit key, only its character: typed digits need no
      // frame per keystroke, however often one repeats.
      {"typed digits stay in one frame",
       {key(49, KeyAction::press), character('1'), key(49, KeyAction::release), key(49, KeyAction::press),
        character('1'), key(49, KeyAction::release), key(50, KeyAction::press), character('2')},
       "K49+ '1 K49- K49+ '1 K49- K50+ '2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeyboardQueue queue;
    for (const auto& event : c.events) queue.push(event, start);
    EXPECT_EQ(drain(queue), c.batches);
  }
}
