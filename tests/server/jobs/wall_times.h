// Wall-clock times and instants for the roll-up tests, written as calendar fields.
#pragma once

#include <chrono>
#include <ctime>
#include <string>

#include "server/jobs/wall_clock.h"

namespace jobs_testing {

// The wall-clock reading y-mo-d h:mi:s.
inline jobs::WallTime Wall(int y, int mo, int d, int h, int mi, int s = 0) {
  std::tm fields{};
  fields.tm_year = y - 1900;
  fields.tm_mon = mo - 1;
  fields.tm_mday = d;
  fields.tm_hour = h;
  fields.tm_min = mi;
  fields.tm_sec = s;
  return jobs::WallTime{static_cast<int64_t>(timegm(&fields))};
}

// The instant at which the process's local clock first reads y-mo-d h:mi:s.
inline std::chrono::system_clock::time_point LocalInstant(int y, int mo, int d, int h, int mi, int s = 0) {
  std::tm fields{};
  fields.tm_year = y - 1900;
  fields.tm_mon = mo - 1;
  fields.tm_mday = d;
  fields.tm_hour = h;
  fields.tm_min = mi;
  fields.tm_sec = s;
  fields.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&fields));
}

// The instant of the UTC reading y-mo-d h:mi:s.
inline std::chrono::system_clock::time_point UtcInstant(int y, int mo, int d, int h, int mi, int s = 0) {
  return std::chrono::system_clock::from_time_t(static_cast<std::time_t>(Wall(y, mo, d, h, mi, s).seconds));
}

}  // namespace jobs_testing
