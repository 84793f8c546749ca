#pragma once
// One fetch: download, parse, stamp the time and hand over the one outcome.
// It runs on a detached thread of its own and touches nothing but the promise
// of its outcome; the caller keeps the matching std::future, which is valid
// for as long as the fetch is pending. That future is a promise's, not
// std::async's, so dropping it never waits for the thread: an outcome set
// after its future is gone goes with the shared state. A promise dropped
// unset (a thread that ended without its outcome) makes get() throw
// std::future_error, which the receiving side turns into a failure.

#include <chrono>
#include <functional>
#include <future>

#include "core/rates.h"
#include "feed/sheet_request.h"

// What a fetch needs from the world; tests replace them.
struct FetchSource {
  std::function<DownloadResult()> download = download_rate_sheet;
  std::function<std::chrono::system_clock::time_point()> wall_clock = [] {
    return std::chrono::system_clock::now();
  };
  // Called on the fetch thread once the outcome is set, so that a loop that
  // sleeps looks at it at once; it must be safe to call from any thread at
  // any time, also after the board is gone.
  std::function<void()> outcome_ready;
};

// The body of the fetch thread: sets `outcome` once, which never waits for
// the receiving side, and then tells `source.outcome_ready`. Any exception
// that escapes the work becomes a failure outcome, so the board never waits
// for an outcome that cannot come.
void run_fetch(std::promise<FetchOutcome> outcome, const FetchSource& source);

// Starts run_fetch on a detached thread and returns the future of its
// outcome. A thread the system refuses ends the program with "failed to spawn
// thread" and the system's description on standard error.
[[nodiscard]] std::future<FetchOutcome> spawn_fetch(FetchSource source);
