#pragma once
// The update time shown after a successful fetch: the given instant at UTC+8,
// whatever the machine's time zone, as "YYYY-MM-DD hh:mm:ss". Instants before
// 1970 are taken as 1970-01-01 00:00:00 UTC.

#include <chrono>
#include <string>

[[nodiscard]] std::string format_update_time(std::chrono::system_clock::time_point now);
