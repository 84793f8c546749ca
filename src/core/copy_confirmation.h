#pragma once
// Which row was copied last and whether its confirmation still shows.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

struct LastCopy {
  std::string code;
  std::chrono::steady_clock::time_point at;
};

inline constexpr std::chrono::nanoseconds copy_confirmation_time = std::chrono::milliseconds(1200);

// True while less than 1.2 s have passed since the last copy of `code`. The
// clock is read only when the codes match; a clock reading earlier than the
// copy counts as no time passed.
template <class MonotonicClock>
[[nodiscard]] bool recently_copied(const std::optional<LastCopy>& last_copy, std::string_view code,
                                   MonotonicClock&& now) {
  if (!last_copy || last_copy->code != code) return false;
  const auto elapsed = std::chrono::steady_clock::time_point(now()) - last_copy->at;
  return elapsed < copy_confirmation_time;  // a negative span is "no time passed"
}
