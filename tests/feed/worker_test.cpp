// The fetch worker, with the download and the wall clock injected: the body
// of the fetch thread, and the start that hands back the future of its one
// outcome. Threads are synchronised with promises and bounded polls, never
// with sleeps, so that the tests hold under ThreadSanitizer.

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

#include "feed/fetch_worker.h"
#include "support/fixture_file.h"
#include "support/gated_download.h"

namespace {

using namespace std::chrono_literals;
using test_support::DownloadGate;
using test_support::eventually;
using test_support::GatedDownload;
using test_support::read_fixture;

// 2024-12-31 16:30:05 UTC, which is 2025-01-01 00:30:05 at UTC+8.
const std::chrono::system_clock::time_point new_year_clock =
    std::chrono::sys_days(std::chrono::year{2024} / 12 / 31) + 16h + 30min + 5s;

bool ready(const std::future<FetchOutcome>& outcome) {
  return outcome.wait_for(0s) == std::future_status::ready;
}

FetchOutcome fetch_once(FetchSource source) {
  std::promise<FetchOutcome> promise;
  std::future<FetchOutcome> outcome = promise.get_future();
  run_fetch(std::move(promise), source);
  EXPECT_TRUE(ready(outcome)) << "run_fetch returns with its outcome set";
  return outcome.get();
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

FetchSource gated_source(const std::shared_ptr<DownloadGate>& gate, const std::shared_ptr<int>& token) {
  FetchSource source;
  source.download = GatedDownload(gate, token);
  source.wall_clock = [] { return new_year_clock; };
  return source;
}

void expect_failure(const FetchOutcome& outcome, const std::string& text) {
  const auto* failure = std::get_if<FetchFailure>(&outcome);
  ASSERT_NE(failure, nullptr) << "expected a failure outcome";
  EXPECT_EQ(failure->error, text);
}

}  // namespace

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

// The loop is told after the outcome is set, never before, so that the frame
// it wakes for finds the outcome there: once for a success and once for a
// failure.
TEST(RunFetch, TellsThatTheOutcomeIsReadyOnceItIsSet) {
  for (const DownloadResult& download : {DownloadResult{read_fixture("rate_sheet_19.csv")},
                                         DownloadResult{DownloadError{"Connection refused"}}}) {
    std::promise<FetchOutcome> promise;
    const std::shared_future<FetchOutcome> outcome = promise.get_future().share();
    int told = 0;
    bool set_when_told = false;
    FetchSource source = source_returning(download);
    source.outcome_ready = [&told, &set_when_told, outcome] {
      ++told;
      set_when_told = outcome.wait_for(0s) == std::future_status::ready;
    };
    run_fetch(std::move(promise), source);
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(set_when_told);
  }
}

// The outcome comes from another thread, once: the future is pending while
// the download runs, then holds the whole snapshot, and is spent once read.
TEST(SpawnFetch, HandsOverOneOutcomeFromAnotherThread) {
  auto gate = std::make_shared<DownloadGate>();
  auto worker_id = std::make_shared<std::promise<std::thread::id>>();
  FetchSource source = gated_source(gate, std::make_shared<int>(0));
  source.download = [gated = std::move(source.download), worker_id] {
    worker_id->set_value(std::this_thread::get_id());
    return gated();
  };
  std::future<FetchOutcome> outcome = spawn_fetch(source);
  ASSERT_TRUE(outcome.valid());
  ASSERT_TRUE(eventually([&] { return gate->downloads == 1; }));
  EXPECT_FALSE(ready(outcome)) << "pending while the download runs";

  gate->release();
  ASSERT_TRUE(eventually([&] { return ready(outcome); }));
  const FetchOutcome received = outcome.get();
  EXPECT_FALSE(outcome.valid()) << "one outcome per fetch";
  const auto* snapshot = std::get_if<RateSnapshot>(&received);
  ASSERT_NE(snapshot, nullptr);
  EXPECT_EQ(snapshot->rows.size(), 3u);
  EXPECT_EQ(snapshot->updated_at, "2025-01-01 00:30:05");
  EXPECT_NE(worker_id->get_future().get(), std::this_thread::get_id());
}

// Dropping the future (a new fetch replaced it, or the app closed) returns at
// once although the worker is still downloading; the worker then sets its
// outcome into nothing and ends.
TEST(SpawnFetch, DroppedFutureWaitsForNothingAndTheWorkerEndsAlone) {
  auto gate = std::make_shared<DownloadGate>();
  auto token = std::make_shared<int>(0);
  const std::weak_ptr<int> worker_alive = token;
  {
    std::future<FetchOutcome> outcome = spawn_fetch(gated_source(gate, token));
    token.reset();
    ASSERT_TRUE(eventually([&] { return gate->downloads == 1; }));
  }
  EXPECT_FALSE(worker_alive.expired()) << "the worker is still downloading";
  gate->release();
  EXPECT_TRUE(eventually([&] { return worker_alive.expired(); }));
}
