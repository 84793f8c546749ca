// RateBoardApp's state: what construction leaves and how the frame cycle takes
// over a fetch outcome. Each test hands the app a channel of its own, so the
// outcome and its timing are the test's.

#include <chrono>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include <gtest/gtest.h>

#include "app/app_environment.h"
#include "app/rate_board_app.h"
#include "feed/outcome_channel.h"
#include "support/fake_frame_context.h"

namespace {

using namespace std::chrono_literals;

AppEnvironment offline_environment() {
  AppEnvironment environment;
  environment.fetch.download = [] { return DownloadResult(DownloadError{"offline"}); };
  environment.fonts = FontSearch{};
  return environment;
}

// Replaces the app's fetch in flight by one whose sending end the test holds.
OutcomeSender attach_channel(RateBoardApp& app) {
  auto channel = OutcomeChannel::make();
  app.fetch_rx = std::make_unique<OutcomeReceiver>(std::move(channel.receiver));
  app.loading = true;
  return std::move(channel.sender);
}

RateSnapshot snapshot_at(std::string updated_at, double usd_rate) {
  return RateSnapshot{{RateRow{"USD", "美元", usd_rate}, RateRow{"JPY", "日幣", 0.2101}},
                      std::move(updated_at)};
}

}  // namespace

TEST(RateBoardApp, ConstructionStartsTheFirstFetchWithDefaultAmounts) {
  const RateBoardApp app(offline_environment());
  const std::unordered_map<std::string, std::string> expected{{"USD", "100"}, {"JPY", "100"}, {"EUR", "100"}};
  EXPECT_EQ(app.amounts, expected);
  EXPECT_TRUE(app.loading);
  EXPECT_TRUE(app.fetch_rx != nullptr);
  EXPECT_FALSE(app.snapshot.has_value());
  EXPECT_FALSE(app.error.has_value());
  EXPECT_FALSE(app.last_copy.has_value());
  EXPECT_FALSE(app.fonts_installed);
}

TEST(HandOffOutcome, WhileAwaitedAsksForOneFrameWithin100ms) {
  RateBoardApp app(offline_environment());
  OutcomeSender tx = attach_channel(app);
  FakeFrameContext ctx;
  for (int frame = 0; frame < 2; ++frame) {
    ctx.clear_requests();
    app.hand_off_outcome(ctx);
    ASSERT_EQ(ctx.repaint_requests.size(), 1u);
    EXPECT_EQ(ctx.repaint_requests[0], std::chrono::nanoseconds(100'000'000));
    EXPECT_TRUE(app.loading);
    EXPECT_TRUE(app.fetch_rx != nullptr);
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
    app.snapshot = snapshot_at("2024-06-01 09:00:00", 31.5);
    app.error = "previous error";
    app.amounts["USD"] = "2,500";
    {
      OutcomeSender tx = attach_channel(app);
      if (c.sent) {
        tx.send(*c.sent);
      }
    }
    FakeFrameContext ctx;
    app.hand_off_outcome(ctx);

    EXPECT_FALSE(app.loading);
    EXPECT_FALSE(app.fetch_rx != nullptr);
    EXPECT_TRUE(ctx.repaint_requests.empty()) << "the same frame already shows the new state";
    ASSERT_TRUE(app.snapshot.has_value());
    EXPECT_EQ(app.snapshot->updated_at, c.expected_updated_at);
    ASSERT_EQ(app.snapshot->rows.size(), 2u);
    EXPECT_EQ(app.snapshot->rows[0].rate, c.expected_usd_rate);
    EXPECT_EQ(app.error, c.expected_error);
    EXPECT_EQ(app.amounts["USD"], "2,500");

    // Idle: later frames ask for nothing and change nothing.
    app.hand_off_outcome(ctx);
    EXPECT_TRUE(ctx.repaint_requests.empty());
    EXPECT_EQ(app.error, c.expected_error);
  }
}

TEST(HandOffOutcome, FailureBeforeAnySuccessLeavesNoSnapshot) {
  RateBoardApp app(offline_environment());
  {
    OutcomeSender tx = attach_channel(app);
    tx.send(FetchFailure{"timed out reading response"});
  }
  FakeFrameContext ctx;
  app.hand_off_outcome(ctx);
  EXPECT_FALSE(app.snapshot.has_value());
  EXPECT_EQ(app.error, "timed out reading response");
  EXPECT_FALSE(app.loading);
}
