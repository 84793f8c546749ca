// The fetch worker and its one-shot channel, with the download and the wall
// clock injected. Threads are synchronised with promises and bounded polls,
// never with sleeps, so that the tests hold under ThreadSanitizer.

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <variant>

#include <gtest/gtest.h>

#include "app/app_environment.h"
#include "app/rate_board_app.h"
#include "feed/fetch_worker.h"
#include "feed/outcome_channel.h"
#include "support/fake_frame_context.h"
#include "support/fixture_file.h"

namespace {

using namespace std::chrono_literals;
using test_support::read_fixture;

// 2024-12-31 16:30:05 UTC, which is 2025-01-01 00:30:05 at UTC+8.
const std::chrono::system_clock::time_point new_year_clock =
    std::chrono::sys_days(std::chrono::year{2024} / 12 / 31) + 16h + 30min + 5s;

template <class Predicate>
bool eventually(Predicate done) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

OutcomePoll wait_for_outcome(OutcomeReceiver& rx) {
  OutcomePoll poll;
  eventually([&] {
    poll = rx.try_receive();
    return poll.status != PollStatus::empty;
  });
  return poll;
}

FetchOutcome fetch_once(FetchSource source) {
  auto channel = OutcomeChannel::make();
  run_fetch(std::move(channel.sender), source);
  OutcomePoll poll = channel.receiver.try_receive();
  EXPECT_EQ(poll.status, PollStatus::received);
  return poll.outcome.value_or(FetchFailure{"<no outcome>"});
}

FetchSource source_returning(DownloadResult result, std::shared_ptr<std::atomic<int>> clock_reads = nullptr) {
  FetchSource source;
  source.download = [result] { return result; };
  source.wall_clock = [clock_reads] {
    if (clock_reads) ++*clock_reads;
    return new_year_clock;
  };
  return source;
}

// A download that blocks until the test releases it. The state is shared
// with every copy the worker makes, so it outlives the test if a worker does.
struct DownloadGate {
  std::promise<void> release_promise;
  std::shared_future<void> released = release_promise.get_future().share();
  std::atomic<int> downloads{0};
  std::atomic<int> copies{0};
  std::string sheet = read_fixture("rate_sheet_19.csv");
  void release() { release_promise.set_value(); }
};

// Every start of a fetch copies the source for its thread, synchronously on
// the calling thread; counting copies tells how many fetches were started.
struct GatedDownload {
  std::shared_ptr<DownloadGate> gate;
  std::shared_ptr<int> alive_token;  // expires once every copy is destroyed
  GatedDownload(std::shared_ptr<DownloadGate> g, std::shared_ptr<int> token)
      : gate(std::move(g)), alive_token(std::move(token)) {}
  GatedDownload(const GatedDownload& other) : gate(other.gate), alive_token(other.alive_token) {
    ++gate->copies;
  }
  GatedDownload(GatedDownload&&) noexcept = default;
  GatedDownload& operator=(const GatedDownload&) = delete;
  GatedDownload& operator=(GatedDownload&&) = delete;
  ~GatedDownload() = default;

  DownloadResult operator()() const {
    ++gate->downloads;
    gate->released.wait();
    return gate->sheet;
  }
};

AppEnvironment gated_environment(const std::shared_ptr<DownloadGate>& gate,
                                 const std::shared_ptr<int>& token) {
  AppEnvironment environment;
  environment.fetch.download = GatedDownload(gate, token);
  environment.fetch.wall_clock = [] { return new_year_clock; };
  environment.fonts = FontSearch{};
  return environment;
}

void expect_failure(const FetchOutcome& outcome, const std::string& text) {
  const auto* failure = std::get_if<FetchFailure>(&outcome);
  ASSERT_NE(failure, nullptr) << "expected a failure outcome";
  EXPECT_EQ(failure->error, text);
}

}  // namespace

TEST(OutcomeChannel, DeliversOneOutcomeThenNothing) {
  auto channel = OutcomeChannel::make();
  EXPECT_EQ(channel.receiver.try_receive().status, PollStatus::empty);

  channel.sender.send(FetchFailure{"first"});
  OutcomePoll poll = channel.receiver.try_receive();
  ASSERT_EQ(poll.status, PollStatus::received);
  ASSERT_TRUE(poll.outcome.has_value());
  expect_failure(*poll.outcome, "first");

  for (int later = 0; later < 2; ++later) {
    const OutcomePoll after = channel.receiver.try_receive();
    EXPECT_EQ(after.status, PollStatus::closed);
    EXPECT_FALSE(after.outcome.has_value());
  }
}

TEST(OutcomeChannel, SenderGoneWithoutSendingReadsAsClosed) {
  auto channel = OutcomeChannel::make();
  { OutcomeSender gone = std::move(channel.sender); }
  EXPECT_EQ(channel.receiver.try_receive().status, PollStatus::closed);

  // Replacing a sender by move assignment closes the channel it held.
  auto first = OutcomeChannel::make();
  auto second = OutcomeChannel::make();
  first.sender = std::move(second.sender);
  EXPECT_EQ(first.receiver.try_receive().status, PollStatus::closed);
  EXPECT_EQ(second.receiver.try_receive().status, PollStatus::empty);
}

TEST(OutcomeChannel, SendToAGoneReceiverReturnsAtOnce) {
  auto channel = OutcomeChannel::make();
  { OutcomeReceiver gone = std::move(channel.receiver); }
  EXPECT_NO_THROW(channel.sender.send(FetchFailure{"nobody listens"}));
}

// A worker thread either sends a large outcome or ends without sending; the
// poll on this thread sees exactly that.
TEST(OutcomeChannel, HandsOverAcrossThreads) {
  for (const bool sends : {true, false}) {
    SCOPED_TRACE(sends ? "sends" : "ends silently");
    auto channel = OutcomeChannel::make();
    std::thread worker([tx = std::move(channel.sender), sends]() mutable {
      if (!sends) return;
      RateSnapshot snapshot;
      for (int i = 0; i < 1000; ++i) snapshot.rows.push_back(RateRow{"USD", "美元", static_cast<double>(i)});
      snapshot.updated_at = "2025-01-01 00:30:05";
      tx.send(std::move(snapshot));
    });
    const OutcomePoll poll = wait_for_outcome(channel.receiver);
    worker.join();
    if (!sends) {
      EXPECT_EQ(poll.status, PollStatus::closed);
      continue;
    }
    ASSERT_EQ(poll.status, PollStatus::received);
    const auto& snapshot = std::get<RateSnapshot>(*poll.outcome);
    ASSERT_EQ(snapshot.rows.size(), 1000u);
    EXPECT_EQ(snapshot.rows[999].rate, 999.0);
    EXPECT_EQ(snapshot.updated_at, "2025-01-01 00:30:05");
  }
}

TEST(RunFetch, SuccessCarriesParsedRowsAndTheClockAfterDownload) {
  auto clock_reads = std::make_shared<std::atomic<int>>(0);
  const FetchOutcome outcome = fetch_once(source_returning(read_fixture("rate_sheet_19.csv"), clock_reads));

  const auto* snapshot = std::get_if<RateSnapshot>(&outcome);
  ASSERT_NE(snapshot, nullptr);
  ASSERT_EQ(snapshot->rows.size(), 3u);
  EXPECT_EQ(snapshot->rows[0].code, "USD");
  EXPECT_EQ(snapshot->rows[0].name, "美元");
  EXPECT_DOUBLE_EQ(snapshot->rows[0].rate, 32.425);
  EXPECT_EQ(snapshot->rows[1].code, "JPY");
  EXPECT_DOUBLE_EQ(snapshot->rows[1].rate, 0.2101);
  EXPECT_EQ(snapshot->rows[2].code, "EUR");
  EXPECT_DOUBLE_EQ(snapshot->rows[2].rate, 35.12);
  EXPECT_EQ(snapshot->updated_at, "2025-01-01 00:30:05");
  EXPECT_EQ(*clock_reads, 1);
}

TEST(RunFetch, FailuresBecomeTheirTextsWithoutReadingTheClock) {
  struct Case {
    const char* label;
    DownloadResult download;
    std::string expected_error;
  };
  const std::string verbatim = "https://127.0.0.1:1/xrt/flcsv/0/day: Connection Failed: Connect error: 拒絕";
  const Case cases[] = {
      {"download error", DownloadError{verbatim}, verbatim},
      {"empty download error", DownloadError{""}, ""},
      {"empty body", std::string(), "解析結果為空"},
      {"html page", std::string("<html>\n<body>maintenance</body>\n</html>\n"), "解析結果為空"},
      {"header only", std::string("幣別,匯率,現金,即期\r\n"), "解析結果為空"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto clock_reads = std::make_shared<std::atomic<int>>(0);
    expect_failure(fetch_once(source_returning(c.download, clock_reads)), c.expected_error);
    EXPECT_EQ(*clock_reads, 0);
  }
}

TEST(RunFetch, ExceptionsBecomeOneLineFailures) {
  FetchSource throwing_download;
  throwing_download.download = []() -> DownloadResult { throw std::runtime_error("socket\nreset"); };
  expect_failure(fetch_once(throwing_download), "fetch failed: socket reset");

  FetchSource throwing_clock = source_returning(read_fixture("rate_sheet_19.csv"));
  throwing_clock.wall_clock = []() -> std::chrono::system_clock::time_point { throw 42; };
  expect_failure(fetch_once(throwing_clock), "fetch failed: unknown error");

  FetchSource missing_download;
  missing_download.download = nullptr;
  const FetchOutcome outcome = fetch_once(missing_download);
  ASSERT_TRUE(std::holds_alternative<FetchFailure>(outcome));
  EXPECT_EQ(std::get<FetchFailure>(outcome).error.rfind("fetch failed: ", 0), 0u);
}

TEST(SpawnFetch, RunsTheFetchOnAnotherThread) {
  const auto caller = std::this_thread::get_id();
  auto worker_id = std::make_shared<std::promise<std::thread::id>>();
  FetchSource source = source_returning(DownloadError{"offline"});
  source.download = [worker_id] {
    worker_id->set_value(std::this_thread::get_id());
    return DownloadResult(DownloadError{"offline"});
  };
  OutcomeReceiver rx = spawn_fetch(source);
  const OutcomePoll poll = wait_for_outcome(rx);
  ASSERT_EQ(poll.status, PollStatus::received);
  expect_failure(*poll.outcome, "offline");
  EXPECT_NE(worker_id->get_future().get(), caller);
}

TEST(StartFetch, IsIgnoredWhileAFetchIsInFlight) {
  auto gate = std::make_shared<DownloadGate>();
  auto token = std::make_shared<int>(0);
  RateBoardApp app(gated_environment(gate, token));
  ASSERT_TRUE(app.loading);
  ASSERT_TRUE(app.fetch_rx != nullptr);
  ASSERT_EQ(gate->copies, 1);

  app.start_fetch();
  app.start_fetch();
  EXPECT_EQ(gate->copies, 1) << "no second fetch may start while one is in flight";
  EXPECT_TRUE(app.loading);
  EXPECT_TRUE(app.fetch_rx != nullptr);
  EXPECT_FALSE(app.error.has_value());
  EXPECT_FALSE(app.snapshot.has_value());

  gate->release();
  FakeFrameContext ctx;
  ASSERT_TRUE(eventually([&] {
    app.hand_off_outcome(ctx);
    return !app.loading;
  }));
  ASSERT_TRUE(app.snapshot.has_value());
  EXPECT_EQ(app.snapshot->updated_at, "2025-01-01 00:30:05");
  EXPECT_EQ(gate->downloads, 1);

  // Once the outcome is taken over, the next start is a real one.
  app.error = "earlier failure";
  app.start_fetch();
  EXPECT_EQ(gate->copies, 2);
  EXPECT_TRUE(app.loading);
  EXPECT_FALSE(app.error.has_value());
  EXPECT_TRUE(app.snapshot.has_value()) << "the rows stay while the new fetch runs";
  ASSERT_TRUE(eventually([&] {
    app.hand_off_outcome(ctx);
    return !app.loading;
  }));
  EXPECT_EQ(gate->downloads, 2);
}

TEST(StartFetch, WorkerOutlivingTheAppDropsItsOutcome) {
  auto gate = std::make_shared<DownloadGate>();
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> worker_alive = token;
  {
    RateBoardApp app(gated_environment(gate, token));
    token.reset();
    ASSERT_TRUE(eventually([&] { return gate->downloads == 1; }));
  }
  // The app is gone while its worker is still downloading; the worker finishes,
  // finds nobody listening and ends.
  gate->release();
  EXPECT_TRUE(eventually([&] { return worker_alive.expired(); }));
}
