/*
 * Checks that an instant is written as date and time eight hours ahead of UTC, in whole seconds
 * and whatever the machine's own zone is. Instants are built from UTC calendar fields and compared
 * with literal texts. The last test changes the TZ variable of the whole process and puts it back
 * afterwards.
 */
#include "core/update_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

using namespace std::chrono;

// Sets the C library's zone; Windows' runtime spells the calls differently.
void use_time_zone(const char* zone) {
#ifdef _WIN32
  // _putenv_s with an empty value removes the variable, so a null zone means unset here as well.
  _putenv_s("TZ", zone != nullptr ? zone : "");
  _tzset();
#else
  if (zone != nullptr) {
    ::setenv("TZ", zone, 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
#endif
}

// sys_days gives midnight UTC of the date, and the time of day is added to it; no local zone takes
// part.
system_clock::time_point utc(int y, unsigned mo, unsigned d, int h, int mi, int s) {
  return sys_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s};
}

TEST(FormatUpdateTime, ShowsTheInstantAtUtcPlusEight) {
  const struct {
    system_clock::time_point at;
    std::string text;
  } cases[] = {
      {utc(2024, 12, 31, 16, 30, 5), "2025-01-01 00:30:05"},  // crosses the year end
      {utc(2024, 2, 28, 20, 0, 0), "2024-02-29 04:00:00"},    // into a leap day
      {utc(2023, 2, 28, 20, 0, 0), "2023-03-01 04:00:00"},    // no leap day
      {utc(2100, 2, 28, 16, 0, 0), "2100-03-01 00:00:00"},    // century without leap day
      {utc(2024, 3, 4, 15, 59, 59), "2024-03-04 23:59:59"},
      {utc(1970, 1, 1, 0, 0, 0), "1970-01-01 08:00:00"},
      {utc(2038, 1, 19, 3, 14, 8), "2038-01-19 11:14:08"},    // past the 32-bit time_t limit
      {utc(2200, 6, 15, 23, 1, 2), "2200-06-16 07:01:02"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_update_time(c.at), c.text);
}

// Rounding 02.999 to the nearest second would show 03.
TEST(FormatUpdateTime, CutsOffTheFractionOfASecond) {
  EXPECT_EQ(format_update_time(utc(2024, 3, 5, 1, 7, 2) + milliseconds(999)), "2024-03-05 09:07:02");
}

// Without the clamp, one second before the epoch would read 1970-01-01 07:59:59. Half a second
// before it is clamped too.
TEST(FormatUpdateTime, TakesInstantsBefore1970AsTheEpoch) {
  EXPECT_EQ(format_update_time(utc(1969, 12, 31, 23, 59, 59)), "1970-01-01 08:00:00");
  EXPECT_EQ(format_update_time(system_clock::time_point(-milliseconds(500))), "1970-01-01 08:00:00");
  EXPECT_EQ(format_update_time(utc(1900, 1, 1, 0, 0, 0)), "1970-01-01 08:00:00");
}

TEST(FormatUpdateTime, IgnoresTheMachineTimeZone) {
  const char* saved = std::getenv("TZ");
  // Copied because changing TZ may invalidate the pointer getenv returned. From here on saved only
  // tells whether the variable was set.
  const std::string previous = saved ? saved : "";
  for (const char* zone : {"America/New_York", "Asia/Kolkata", "UTC"}) {
    use_time_zone(zone);
    // EXPECT rather than ASSERT lets a failing zone go on to the restoring call below.
    EXPECT_EQ(format_update_time(utc(2024, 7, 1, 12, 0, 0)), "2024-07-01 20:00:00") << zone;
  }
  // A null pointer unsets TZ, which keeps a variable that was never set apart from an empty one.
  use_time_zone(saved ? previous.c_str() : nullptr);
}

}  // namespace
