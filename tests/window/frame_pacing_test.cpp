/*
 * Drives the frame loop's timing decisions and its keyboard buffering with hand-made input,
 * without opening a window. The planning tests pass a LoopState and a fixed time to plan_wait,
 * which says how to wait, and to frame_due, which says whether a wake-up deserves a frame. The
 * queue tests push timed key events and let drain empty the queue batch by batch, one batch
 * standing for one frame, so a single string shows both order and frame boundaries. The last test
 * covers what a frame leaves behind for the loop: a repaint deadline and clipboard text.
 */
#include "shell/frame_pacing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A fixed instant well after the clock's epoch, so cases can lie before or after it and give the
// same result on each run.
const PacingClock::time_point start{std::chrono::seconds(1000)};

// Both helpers fill KeyboardEvent by position. The first member tells characters from keys, and
// the members of the other kind stay zero.
KeyboardEvent key(int code, KeyAction action) { return KeyboardEvent{false, code, 0, action, 0, 0}; }
KeyboardEvent character(unsigned int codepoint) { return KeyboardEvent{true, 0, 0, KeyAction::press, 0, codepoint}; }

// The batches as text: "K65+" a press of key 65, "K65-" its release, "K65r"
// a repeat, "'a" a character; batches separated by " | ".
std::string drain(KeyboardQueue& queue) {
  std::string out;
  while (!queue.empty()) {
    const auto batch = queue.take_batch();
    // A queue that is not empty but hands out an empty batch would keep this loop running forever;
    // the marker ends it and makes the comparison fail with the batches so far.
    if (batch.empty()) return out + " | <stuck>";
    if (!out.empty()) out += " | ";
    std::string items;
    for (const auto& event : batch) {
      if (!items.empty()) items += ' ';
      if (event.is_character) {
        items += '\'';
        // The cast keeps one byte, which is enough for the ASCII letters these tests use.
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

TEST(PlanWait, SleepsWithoutTimeoutWhenNothingIsPending) {
  const WaitPlan plan = plan_wait(LoopState{}, start);
  EXPECT_EQ(plan.kind, WaitPlan::Kind::wait);
}

TEST(PlanWait, ChoosesPollTimeoutOrSleepFromTheLoopState) {
  struct Case {
    const char* name;
    LoopState state;
    WaitPlan::Kind kind;
    std::chrono::nanoseconds timeout;
  };
  const auto period = std::chrono::nanoseconds(16'666'667);
  // Each state lists frames owed, keyboard events held back, something held down, the deadline and
  // the frame period. When a hold and a deadline are both present the sooner one wins: a deadline
  // 100 ms away gives the 16.67 ms period, one 5 ms away gives 5 ms.
  const std::vector<Case> cases = {
      {"frames owed after input", {2, false, false, std::nullopt, period}, WaitPlan::Kind::poll, 0ns},
      {"keyboard events held back", {0, true, false, std::nullopt, period}, WaitPlan::Kind::poll, 0ns},
      {"deadline ahead", {0, false, false, start + 100ms, period}, WaitPlan::Kind::wait_until, 100ms},
      {"deadline passed", {0, false, false, start - 5ms, period}, WaitPlan::Kind::poll, 0ns},
      {"button held", {0, false, true, std::nullopt, period}, WaitPlan::Kind::wait_until, period},
      {"held, later deadline", {0, false, true, start + 100ms, period}, WaitPlan::Kind::wait_until, period},
      {"held, sooner deadline", {0, false, true, start + 5ms, period}, WaitPlan::Kind::wait_until, 5ms},
      {"frames owed beat a deadline", {1, false, false, start + 100ms, period}, WaitPlan::Kind::poll, 0ns},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const WaitPlan plan = plan_wait(c.state, start);
    EXPECT_EQ(plan.kind, c.kind);
    // The timeout has a meaning for wait_until; the 0ns in the poll rows is a filler and is not
    // compared.
    if (c.kind == WaitPlan::Kind::wait_until) {
      EXPECT_EQ(plan.timeout, c.timeout);
    }
  }
}

TEST(FrameDue, RunsForInputHeldKeysAndDueDeadlinesOnly) {
  EXPECT_FALSE(frame_due(LoopState{}, start));
  EXPECT_FALSE(frame_due(LoopState{0, false, false, start + 1ms, {}}, start)) << "woken before the deadline";
  // A deadline equal to the current time already counts as due. Were it not, a loop waking exactly
  // on time would go round again without drawing.
  EXPECT_TRUE(frame_due(LoopState{0, false, false, start, {}}, start));
  EXPECT_TRUE(frame_due(LoopState{1, false, false, std::nullopt, {}}, start));
  EXPECT_TRUE(frame_due(LoopState{0, true, false, std::nullopt, {}}, start));
  EXPECT_TRUE(frame_due(LoopState{0, false, true, std::nullopt, {}}, start));
}

TEST(CaretBlinkDelay, LandsJustAfterTheNextVisibilityChange) {
  struct Case {
    float anim;
    double seconds;  // until the change, before the small margin
  };
  // The caret shows for the first 0.8 s of each 1.2 s period. An anim of 1.3 is 0.1 into the
  // second period, leaving 0.8 - 0.1 = 0.7; a negative value adds to the wait, 0.8 + 0.3 = 1.1.
  const std::vector<Case> cases = {
      {-0.3f, 1.1},  // just edited: visible until 0.8
      {0.0f, 0.8},
      {0.5f, 0.3},
      {0.8f, 0.0},   // exactly at the change: still visible, hides next
      {1.0f, 0.2},   // hidden until the period ends
      {1.3f, 0.7},   // second period, visible
      {25.0f, 0.2},  // long idle: 25 mod 1.2 = 1.0, hidden
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.anim);
    const double delay = std::chrono::duration<double>(caret_blink_delay(c.anim)).count();
    // The delay must be strictly longer than the time to the change, or the frame would still draw
    // the old caret state. The upper bound keeps the margin under 10 ms.
    EXPECT_GT(delay, c.seconds);
    EXPECT_LT(delay, c.seconds + 0.01);
  }
}

TEST(KeyboardQueue, SpreadsAPressAndReleaseOfOneKeyOverTwoFrames) {
  KeyboardQueue queue;
  queue.push(key(259, KeyAction::press), start);
  queue.push(key(259, KeyAction::release), start);
  EXPECT_EQ(drain(queue), "K259+ | K259-");
}

// GLFW on X11 reports two fast strokes of one key as a press, a repeat and a
// release; the second stroke must reach ImGui as a press of its own.
TEST(KeyboardQueue, TurnsAnEarlyRepeatBackIntoASecondKeystroke) {
  // Four pushed events come out as six: each early repeat becomes a release and a new press, and
  // each change of the same key needs its own batch.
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
  // Draining here lets ImGui see the press first. The repeats and the release then fit in one
  // batch, since no second press has to be told apart.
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
  // A batch ends where a key that went down in it would come up again, or the reverse. In the
  // ctrl+a case the release of 65 opens the second batch and the release of 341 follows it there,
  // so the order holds.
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeyboardQueue queue;
    // All events carry the same time, so the splits here come from the sequence alone.
    for (const auto& event : c.events) queue.push(event, start);
    EXPECT_EQ(drain(queue), c.batches);
  }
}

TEST(ShellFrameContext, KeepsTheEarliestDeadlineAndTheLastClipboardTextOfAFrame) {
  ShellFrameContext ctx;
  // The requests read the real clock, so the exact deadline is unknown; readings before and after
  // bracket it.
  const auto before = PacingClock::now();
  ctx.request_repaint_after(200ms);
  // The shortest delay sits in the middle, so keeping merely the first or the last request would
  // fail.
  ctx.request_repaint_after(100ms);
  ctx.request_repaint_after(300ms);
  const auto after = PacingClock::now();
  ASSERT_TRUE(ctx.deadline.has_value());
  EXPECT_GE(*ctx.deadline, before + 100ms);
  EXPECT_LE(*ctx.deadline, after + 100ms);

  ctx.copy_to_clipboard("3243");
  ctx.copy_to_clipboard("21");
  EXPECT_EQ(ctx.clipboard, "21");

  ctx.begin_frame();
  EXPECT_FALSE(ctx.deadline.has_value()) << "a new frame satisfies earlier requests";
  EXPECT_FALSE(ctx.clipboard.has_value());
}
