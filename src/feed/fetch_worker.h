#pragma once
// One fetch: download, parse, stamp the time and send the one outcome. Runs on
// a detached thread of its own and touches nothing but its channel.

#include <chrono>
#include <functional>

#include "feed/outcome_channel.h"
#include "feed/sheet_request.h"

// What a fetch needs from the world; tests replace both.
struct FetchSource {
  std::function<DownloadResult()> download = download_rate_sheet;
  std::function<std::chrono::system_clock::time_point()> wall_clock = [] {
    return std::chrono::system_clock::now();
  };
};

// The body of the fetch thread. Any exception that escapes the work becomes a
// failure outcome, so the board never waits for an outcome that cannot come.
void run_fetch(OutcomeSender tx, const FetchSource& source);

// Creates the channel, starts run_fetch on a detached thread and returns the
// receiving end. A thread the system refuses ends the program with
// "failed to spawn thread" and the system's description on standard error.
[[nodiscard]] OutcomeReceiver spawn_fetch(FetchSource source);
