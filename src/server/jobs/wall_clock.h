// Wall-clock times of the roll-up jobs: the local date and time of the process's zone, counted as if no
// daylight-saving change ever happened, so that arithmetic on them ("one hour back", "the next quarter hour")
// moves the clock's hands and never skips or repeats a reading. Quarter hours and hours are named by their
// wall-clock start: a reading that occurs twice (the hour repeated when clocks go back) names one quarter hour.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>

namespace jobs {

struct WallTime {
  int64_t seconds = 0;  // seconds since 1970-01-01 00:00:00 on the wall clock

  auto operator<=>(const WallTime&) const = default;
};

inline constexpr int64_t kMinute = 60;
inline constexpr int64_t kHour = 3600;
inline constexpr int64_t kQuarterHour = 15 * kMinute;
inline constexpr int64_t kDay = 24 * kHour;

inline WallTime operator+(WallTime when, int64_t seconds) { return WallTime{when.seconds + seconds}; }
inline WallTime operator-(WallTime when, int64_t seconds) { return WallTime{when.seconds - seconds}; }

// The start of the hour holding `when`.
inline WallTime HourStart(WallTime when) { return WallTime{when.seconds - ((when.seconds % kHour) + kHour) % kHour}; }

// The local reading of the clock at `when`.
WallTime WallClock(std::chrono::system_clock::time_point when);

// The calendar fields of `when` (tm_year from 1900, tm_mon from 0, as std::tm has them).
std::tm Fields(WallTime when);

// "yyyy-mm-dd hh:mm:ss", zero-padded.
std::string PaddedText(WallTime when);

// `when` from a zero-padded "yyyy-mm-dd hh:mm:ss" text (as MySQL writes a DATETIME); false when it is not one.
bool ParsePaddedText(const std::string& text, WallTime& out);

}  // namespace jobs
