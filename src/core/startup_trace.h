#pragma once
// Marks along the way from exec to the first frame with rates, for the
// start-up timeline of bench/compare.py. A build configured with
// TESSAVO_STARTUP_TRACE writes "startup <mark> <ns>" to standard error the
// first time each mark is reached, <ns> read from the steady clock (on Linux
// CLOCK_MONOTONIC, the clock the measuring script reads before the exec).
// Every other build compiles the marks away: the program writes nothing.

#if TESSAVO_STARTUP_TRACE

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string_view>

// Marks are few and reached mostly on the main thread; a lock keeps a mark
// from a worker from tearing the list.
inline void startup_mark(std::string_view mark) noexcept {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  static std::mutex lock;
  static std::array<std::string_view, 16> seen{};
  static std::size_t count = 0;
  const std::scoped_lock hold(lock);
  for (std::size_t i = 0; i < count; ++i) {
    if (seen[i] == mark) return;
  }
  if (count < seen.size()) seen[count++] = mark;
  std::fprintf(stderr, "startup %.*s %lld\n", static_cast<int>(mark.size()), mark.data(),
               static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
}

#else

#include <string_view>

inline void startup_mark(std::string_view /*mark*/) noexcept {}

#endif
