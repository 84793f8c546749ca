/*
 * Checks when the frame loop sleeps, polls or draws, using loop states built by hand and a fixed
 * time instead of a running loop. plan_wait turns a state into a kind of wait and a timeout, and
 * frame_due says whether a wake-up deserves a frame. The last two tests cover where deadlines come
 * from: the caret's blink and the repaint requests gathered during a frame.
 */
#include "shell/frame_pacing.h"
#include "shell/shell_frame_context.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using namespace std::chrono_literals;

namespace {

const PacingClock::time_point start{std::chrono::seconds(1000)};

// The five-value lists below leave this flag at its default, so it is set by name.
LoopState theme_changed() {
  LoopState state;
  state.theme_changed = true;
  return state;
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
  // One frame at 60 Hz, in nanoseconds; with a button held it caps the wait, so a deadline 100 ms
  // off still gives 16.7 ms while one 5 ms off gives 5 ms.
  const auto period = std::chrono::nanoseconds(16'666'667);
  const std::vector<Case> cases = {
      {"frames owed after input", {2, false, false, std::nullopt, period}, WaitPlan::Kind::poll, 0ns},
      {"keyboard events held back", {0, true, false, std::nullopt, period}, WaitPlan::Kind::poll, 0ns},
      {"deadline ahead", {0, false, false, start + 100ms, period}, WaitPlan::Kind::wait_until, 100ms},
      {"deadline passed", {0, false, false, start - 5ms, period}, WaitPlan::Kind::poll, 0ns},
      {"button held", {0, false, true, std::nullopt, period}, WaitPlan::Kind::wait_until, period},
      {"held, later deadline", {0, false, true, start + 100ms, period}, WaitPlan::Kind::wait_until, period},
      {"held, sooner deadline", {0, false, true, start + 5ms, period}, WaitPlan::Kind::wait_until, 5ms},
      {"frames owed beat a deadline", {1, false, false, start + 100ms, period}, WaitPlan::Kind::poll, 0ns},
      {"desktop theme changed", theme_changed(), WaitPlan::Kind::poll, 0ns},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const WaitPlan plan = plan_wait(c.state, start);
    EXPECT_EQ(plan.kind, c.kind);
    // Only a timed wait has its timeout compared, so the 0ns in the poll rows is not checked.
    if (c.kind == WaitPlan::Kind::wait_until) {
      EXPECT_EQ(plan.timeout, c.timeout);
    }
  }
}

TEST(FrameDue, RunsForInputHeldKeysDueDeadlinesAndThemeChangesOnly) {
  EXPECT_FALSE(frame_due(LoopState{}, start));
  EXPECT_FALSE(frame_due(LoopState{0, false, false, start + 1ms, {}}, start)) << "woken before the deadline";
  // A deadline equal to now already counts as due.
  EXPECT_TRUE(frame_due(LoopState{0, false, false, start, {}}, start));
  EXPECT_TRUE(frame_due(LoopState{1, false, false, std::nullopt, {}}, start));
  EXPECT_TRUE(frame_due(LoopState{0, true, false, std::nullopt, {}}, start));
  EXPECT_TRUE(frame_due(LoopState{0, false, true, std::nullopt, {}}, start));
  EXPECT_TRUE(frame_due(theme_changed(), start));
}

TEST(CaretBlinkDelay, LandsJustAfterTheNextVisibilityChange) {
  struct Case {
    float anim;
    double seconds;  // until the change, before the small margin
  };
  // The caret shows for 0.8 s of each 1.2 s period: 1.3 is 0.1 into the second period, leaving
  // 0.7.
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
    // Strictly greater, because at exactly 0.8 the caret is still visible and a frame drawn then
    // would show no change.
    EXPECT_GT(delay, c.seconds);
    EXPECT_LT(delay, c.seconds + 0.01);
  }
}

TEST(ShellFrameContext, KeepsTheEarliestDeadlineAndTheLastClipboardTextOfAFrame) {
  ShellFrameContext ctx;
  // The context reads the clock itself, so the two readings bracket the moment each delay is
  // counted from.
  const auto before = PacingClock::now();
  ctx.request_repaint_after(200ms);
  // Shorter after longer must replace the deadline; the 300 ms that follows must not.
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
