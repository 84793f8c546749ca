// RateBoardApp's state: what construction leaves, how the frame cycle takes
// over a fetch outcome, and the start of a fetch. The take-over tests hand the
// app a promise's future of their own, so the outcome and its timing are the
// test's; the start tests hold a real fetch pending with a gated download.

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include <gtest/gtest.h>

#include "app/app_environment.h"
#include "app/rate_board_app.h"
#include "support/fake_frame_context.h"
#include "support/gated_download.h"

namespace {

using namespace std::chrono_literals;
using test_support::DownloadGate;
using test_support::eventually;
using test_support::GatedDownload;

// 2024-12-31 16:30:05 UTC, which is 2025-01-01 00:30:05 at UTC+8.
const std::chrono::system_clock::time_point new_year_clock =
    std::chrono::sys_days(std::chrono::year{2024} / 12 / 31) + 16h + 30min + 5s;

// The fetch that the app's constructor starts fails with "offline" instead of reaching the
// network. Tests that need a chosen outcome then swap that fetch out through attach_fetch.
AppEnvironment offline_environment() {
  AppEnvironment environment;
  environment.fetch.download = [] { return DownloadResult(DownloadError{"offline"}); };
  environment.fonts = FontSearch{};
  return environment;
}

// The download holds a share of `token`, so a test that keeps only a weak_ptr to it can tell when
// the last holder has gone. The fixed clock makes the time stamp of a successful fetch
// predictable.
AppEnvironment gated_environment(const std::shared_ptr<DownloadGate>& gate,
                                 const std::shared_ptr<int>& token) {
  AppEnvironment environment;
  environment.fetch.download = GatedDownload(gate, token);
  environment.fetch.wall_clock = [] { return new_year_clock; };
  environment.fonts = FontSearch{};
  return environment;
}

// Replaces the app's pending fetch by one whose promise the test holds.
std::promise<FetchOutcome> attach_fetch(RateBoardApp& app) {
  // Overwriting fetch_rx drops the future of the constructor's own fetch, so its "offline" failure
  // cannot reach the app. The caller must keep the returned promise for as long as the fetch
  // should count as pending: destroying it unset makes the future ready with a broken-promise
  // error.
  std::promise<FetchOutcome> promise;
  app.fetch_rx = promise.get_future();
  return promise;
}

// USD comes first because the tests read its rate from rows[0].
RateSnapshot snapshot_at(std::string updated_at, double usd_rate) {
  return RateSnapshot{{RateRow{"USD", "美元", usd_rate}, RateRow{"JPY", "日幣", 0.2101}},
                      std::move(updated_at)};
}

}  // namespace

TEST(RateBoardApp, ConstructionStartsTheFirstFetchWithDefaultAmounts) {
  const RateBoardApp app(offline_environment());
  const std::unordered_map<std::string, std::string> expected{{"USD", "100"}, {"JPY", "100"}, {"EUR", "100"}};
  EXPECT_EQ(app.amounts, expected);
  // This holds even if the offline download has already failed, since the app takes an outcome
  // over only in hand_off_outcome, which is not called here.
  EXPECT_TRUE(app.loading());
  EXPECT_FALSE(app.snapshot.has_value());
  EXPECT_FALSE(app.error.has_value());
  EXPECT_FALSE(app.last_copy.has_value());
  EXPECT_FALSE(app.fonts_installed());
}

TEST(HandOffOutcome, WhileAwaitedAsksForOneFrameWithin100ms) {
  RateBoardApp app(offline_environment());
  std::promise<FetchOutcome> promise = attach_fetch(app);
  FakeFrameContext ctx;
  // Two rounds show that the request is repeated by each waiting frame. Clearing in between makes
  // the count of one apply to a single frame.
  for (int frame = 0; frame < 2; ++frame) {
    ctx.clear_requests();
    app.hand_off_outcome(ctx);
    ASSERT_EQ(ctx.repaint_requests.size(), 1u);
    EXPECT_EQ(ctx.repaint_requests[0], std::chrono::nanoseconds(100'000'000));
    EXPECT_TRUE(app.loading());
  }
}

TEST(HandOffOutcome, TakesOverEachKindOfOutcomeOnce) {
  struct Case {
    const char* label;
    std::optional<FetchOutcome> sent;  // none: the worker ends without sending
    std::string expected_updated_at;
    double expected_usd_rate;
    std::optional<std::string> expected_error;
  };
  const Case cases[] = {
      {"success replaces the rows and clears the error", snapshot_at("2025-01-01 00:30:05", 32.425),
       "2025-01-01 00:30:05", 32.425, std::nullopt},
      {"failure keeps the earlier rows", FetchFailure{"https://host/xrt/flcsv/0/day: status code 503"},
       "2024-06-01 09:00:00", 31.5, "https://host/xrt/flcsv/0/day: status code 503"},
      {"empty failure text is kept as it is", FetchFailure{""}, "2024-06-01 09:00:00", 31.5, ""},
      {"a worker gone without sending counts as a failure", std::nullopt, "2024-06-01 09:00:00", 31.5,
       "fetch ended without a result"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RateBoardApp app(offline_environment());
    // Earlier state to tell replaced from kept: success turns 31.5 into 32.425 and clears the
    // error, while a failure leaves 31.5 and replaces "previous error". The typed amount must
    // survive both.
    app.snapshot = snapshot_at("2024-06-01 09:00:00", 31.5);
    app.error = "previous error";
    app.amounts["USD"] = "2,500";
    {
      // The promise dies before the hand-off. A value already set stays in the shared state, and
      // an unset promise leaves a broken-promise error there, so the future is ready in every case
      // and one call must settle it.
      std::promise<FetchOutcome> promise = attach_fetch(app);
      if (c.sent) promise.set_value(*c.sent);
    }
    FakeFrameContext ctx;
    app.hand_off_outcome(ctx);

    EXPECT_FALSE(app.loading());
    EXPECT_TRUE(ctx.repaint_requests.empty()) << "the same frame already shows the new state";
    ASSERT_TRUE(app.snapshot.has_value());
    EXPECT_EQ(app.snapshot->updated_at, c.expected_updated_at);
    ASSERT_EQ(app.snapshot->rows.size(), 2u);
    // Exact comparison of doubles is fine here, as the rate is carried over and not computed.
    EXPECT_EQ(app.snapshot->rows[0].rate, c.expected_usd_rate);
    // Both sides are optionals, so an empty failure text still differs from no error.
    EXPECT_EQ(app.error, c.expected_error);
    EXPECT_EQ(app.amounts["USD"], "2,500");

    // Idle: later frames ask for nothing and change nothing.
    app.hand_off_outcome(ctx);
    // `ctx` is not cleared between the two calls, so this covers both.
    EXPECT_TRUE(ctx.repaint_requests.empty());
    EXPECT_EQ(app.error, c.expected_error);
  }
}

TEST(HandOffOutcome, FailureBeforeAnySuccessLeavesNoSnapshot) {
  RateBoardApp app(offline_environment());
  // The temporary promise ends with this statement, but the failure it set remains readable
  // through the app's future.
  attach_fetch(app).set_value(FetchFailure{"timed out reading response"});
  FakeFrameContext ctx;
  app.hand_off_outcome(ctx);
  EXPECT_FALSE(app.snapshot.has_value());
  EXPECT_EQ(app.error, "timed out reading response");
  EXPECT_FALSE(app.loading());
}

TEST(StartFetch, IsIgnoredWhileAFetchIsPending) {
  auto gate = std::make_shared<DownloadGate>();
  auto token = std::make_shared<int>(0);
  RateBoardApp app(gated_environment(gate, token));
  ASSERT_TRUE(app.loading());
  // The count of copies stands for fetches started: one after construction, two after the next
  // real start.
  ASSERT_EQ(gate->copies, 1);

  app.start_fetch();
  app.start_fetch();
  EXPECT_EQ(gate->copies, 1) << "no second fetch may start while one is pending";
  EXPECT_TRUE(app.loading());
  EXPECT_FALSE(app.error.has_value());
  EXPECT_FALSE(app.snapshot.has_value());

  gate->release();
  FakeFrameContext ctx;
  // The worker finishes in its own time, so the test polls as successive frames would.
  ASSERT_TRUE(eventually([&] {
    app.hand_off_outcome(ctx);
    return !app.loading();
  }));
  ASSERT_TRUE(app.snapshot.has_value());
  // The fixed clock's 16:30:05 UTC plus eight hours falls on the next day, and in the next year.
  EXPECT_EQ(app.snapshot->updated_at, "2025-01-01 00:30:05");
  EXPECT_EQ(gate->downloads, 1);

  // Once the outcome is taken over, the next start is a real one.
  app.error = "earlier failure";
  app.start_fetch();
  EXPECT_EQ(gate->copies, 2);
  EXPECT_TRUE(app.loading());
  EXPECT_FALSE(app.error.has_value());
  EXPECT_TRUE(app.snapshot.has_value()) << "the rows stay while the new fetch runs";
  // The gate stays open after its one release, so this download needs no second one.
  ASSERT_TRUE(eventually([&] {
    app.hand_off_outcome(ctx);
    return !app.loading();
  }));
  EXPECT_EQ(gate->downloads, 2);
}

TEST(StartFetch, WorkerOutlivingTheAppDropsItsOutcome) {
  auto gate = std::make_shared<DownloadGate>();
  auto token = std::make_shared<int>(0);
  const std::weak_ptr<int> worker_alive = token;
  {
    const RateBoardApp app(gated_environment(gate, token));
    // With the test's own share gone, only the copies held by the app and its worker keep the
    // token alive, and after the scope only the worker's can.
    token.reset();
    // Waiting for the download to begin ensures that the app is destroyed while the worker is held
    // at the gate, not before it got there.
    ASSERT_TRUE(eventually([&] { return gate->downloads == 1; }));
  }
  // The app is gone while its worker is still downloading; the worker finishes,
  // finds nobody listening and ends.
  gate->release();
  EXPECT_TRUE(eventually([&] { return worker_alive.expired(); }));
}
