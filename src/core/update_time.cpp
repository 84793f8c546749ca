#include "core/update_time.h"

#include <cstdio>

std::string format_update_time(std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  // A fixed UTC+8 with no daylight-saving rule: the shifted instant is then
  // written as a plain UTC calendar time, so the machine's zone never enters.
  constexpr seconds taipei_offset = hours(8);

  seconds since_epoch = floor<seconds>(now.time_since_epoch());
  if (since_epoch < seconds::zero()) since_epoch = seconds::zero();
  const sys_seconds shifted{since_epoch + taipei_offset};

  const sys_days day = floor<days>(shifted);
  const year_month_day date{day};
  const hh_mm_ss time_of_day{shifted - day};

  char text[64];
  const int length = std::snprintf(text, sizeof text, "%04d-%02u-%02u %02ld:%02ld:%02ld", int(date.year()),
                                   unsigned(date.month()), unsigned(date.day()),
                                   static_cast<long>(time_of_day.hours().count()),
                                   static_cast<long>(time_of_day.minutes().count()),
                                   static_cast<long>(time_of_day.seconds().count()));
  return std::string(text, static_cast<std::size_t>(length));
}
