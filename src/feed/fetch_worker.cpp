// The fetch thread's body and its start. The thread is detached and nobody
// waits for it, so it must never let an exception out (that would end the
// process) and must never leave the board without an outcome.

#include "feed/fetch_worker.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include "core/ascii_text.h"
#include "core/rate_sheet.h"
#include "core/ui_texts.h"
#include "core/unicode.h"
#include "core/update_time.h"

namespace {

FetchOutcome fetch_outcome(const FetchSource& source) {
  std::vector<RateRow> rows;
  {
    DownloadResult download = source.download();
    if (auto* failure = std::get_if<DownloadError>(&download))
      return FetchFailure{std::move(failure->message)};
    rows = parse_rate_sheet(std::get<std::string>(download));
  }  // the sheet text is dropped here, once parsed
  if (rows.empty()) return FetchFailure{std::string(ui_text::empty_sheet)};
  // Read after parsing: the time is when the fetch completed.
  return RateSnapshot{std::move(rows), format_update_time(source.wall_clock())};
}

FetchOutcome guarded_fetch_outcome(const FetchSource& source) {
  try {
    return fetch_outcome(source);
  } catch (const std::exception& e) {
    // The status line shows one line of UTF-8, whatever an exception's text holds.
    return FetchFailure{one_line(decode_utf8_lossy("fetch failed: " + std::string(e.what())))};
  } catch (...) {
    return FetchFailure{"fetch failed: unknown error"};
  }
}

}  // namespace

void run_fetch(std::promise<FetchOutcome> outcome, const FetchSource& source) {
  // A future that is gone lets the outcome drop with the shared state, in
  // silence; set once, the promise cannot throw.
  outcome.set_value(guarded_fetch_outcome(source));
  if (source.outcome_ready) source.outcome_ready();
}

std::future<FetchOutcome> spawn_fetch(FetchSource source) {
  std::promise<FetchOutcome> promise;
  std::future<FetchOutcome> outcome = promise.get_future();
  try {
    std::thread([promise = std::move(promise), source = std::move(source)]() mutable {
      run_fetch(std::move(promise), source);
    }).detach();
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "failed to spawn thread: %s\n", e.code().message().c_str());
    std::fflush(stderr);
    // Not exit(): static destructors would run under other detached fetches.
    std::_Exit(1);
  }
  return outcome;
}
