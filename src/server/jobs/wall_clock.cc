/*
 * Converts between system time, wall-clock counts and their texts. Every conversion after
 * WallClock treats the count as UTC, so gmtime_r and timegm round-trip it unchanged.
 */
#include "server/jobs/wall_clock.h"

#include <cstdio>

namespace jobs {

WallTime WallClock(std::chrono::system_clock::time_point when) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&seconds, &local);
  // timegm reads the fields without any zone: the wall-clock reading as a plain count.
  return WallTime{static_cast<int64_t>(timegm(&local))};
}

std::tm Fields(WallTime when) {
  std::time_t seconds = static_cast<std::time_t>(when.seconds);
  std::tm fields{};
  gmtime_r(&seconds, &fields);
  return fields;
}

std::string PaddedText(WallTime when) {
  std::tm fields = Fields(when);
  char text[32];
  size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &fields);
  return std::string(text, length);
}

bool ParsePaddedText(const std::string& text, WallTime& out) {
  std::tm fields{};
  int consumed = 0;
  // %n records how far parsing got, so a text with anything after the seconds, such as "2021-03-09
  // 07:00:00.5", is rejected.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &fields.tm_year, &fields.tm_mon, &fields.tm_mday,
                  &fields.tm_hour, &fields.tm_min, &fields.tm_sec, &consumed) != 6 ||
      static_cast<size_t>(consumed) != text.size()) {
    return false;
  }
  // The parsed fields are turned back into std::tm's offsets before timegm reads them.
  fields.tm_year -= 1900;
  fields.tm_mon -= 1;
  out = WallTime{static_cast<int64_t>(timegm(&fields))};
  return true;
}

}  // namespace jobs
