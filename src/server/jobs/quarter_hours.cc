#include "server/jobs/quarter_hours.h"

#include "qvmongo/stamp.h"

namespace jobs {
namespace {

int MinuteOfHour(WallTime when) { return static_cast<int>((when.seconds - HourStart(when).seconds) / kMinute); }

// The first reading of the clock that falls into `quarter`.
WallTime FirstReading(WallTime quarter) { return MinuteOfHour(quarter) == 0 ? quarter : quarter + kMinute; }

}  // namespace

WallTime BucketStart(WallTime now) { return HourStart(now) + qvmongo::GetMin(MinuteOfHour(now)) * kMinute; }

WallTime LastDueQuarterHour(WallTime now) { return BucketStart(now) - kHour; }

std::vector<WallTime> DueQuarterHours(WallTime now, const std::set<WallTime>& finished) {
  std::vector<WallTime> due;
  WallTime last = LastDueQuarterHour(now);
  for (WallTime quarter = last - kLookBack + kQuarterHour; quarter <= last; quarter = quarter + kQuarterHour) {
    if (!finished.contains(quarter)) due.push_back(quarter);
  }
  return due;
}

bool HourComplete(WallTime hour, WallTime now, const std::set<WallTime>& finished) {
  const WallTime never_due = LastDueQuarterHour(now) - kLookBack;  // DueQuarterHours starts after it
  for (WallTime quarter = hour; quarter < hour + kHour; quarter = quarter + kQuarterHour) {
    if (!finished.contains(quarter) && quarter > never_due) return false;
  }
  return true;
}

// From a reading inside the quarter hour: tableSuffix takes a clock reading, and minute 15 of an hour, say,
// belongs to quarter hour 0.
std::string Stamp(WallTime quarter) { return qvmongo::tableSuffix(Fields(FirstReading(quarter))); }

std::string BucketText(WallTime quarter) {
  std::tm fields = Fields(quarter);
  return std::to_string(fields.tm_year + 1900) + "-" + std::to_string(fields.tm_mon + 1) + "-" +
         std::to_string(fields.tm_mday) + " " + std::to_string(fields.tm_hour) + ":" + std::to_string(fields.tm_min) +
         ":00";
}

qvmongo::RecordTimes RecordTimesOf(WallTime quarter) {
  WallTime first = FirstReading(quarter);
  return qvmongo::RecordTimes{PaddedText(first), PaddedText(first + kHour)};
}

}  // namespace jobs
