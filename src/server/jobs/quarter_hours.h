// The quarter hours of the 15-minute roll-up: which are due at a given time, and the names and texts that
// belong to each. A quarter hour is named by its wall-clock start (minute 0, 15, 30 or 45); its records are
// those recorded while the clock's bucket minute (qvmongo::GetMin) was its minute, so quarter hour 0 spans
// minutes 0-15, 15 spans 16-30, 30 spans 31-45 and 45 spans 46-59.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "qvmongo/rollup_groups.h"
#include "server/jobs/wall_clock.h"

namespace jobs {

// How far back a run looks for quarter hours not rolled up yet.
inline constexpr int64_t kLookBack = kDay;

// The start of the quarter hour holding `now`.
WallTime BucketStart(WallTime now);

// The latest quarter hour a run at `now` may roll up: the one an hour before `now`'s own, whose records are
// all written by then.
WallTime LastDueQuarterHour(WallTime now);

// The quarter hours of the day up to LastDueQuarterHour(now) that are not in `finished`, oldest first.
std::vector<WallTime> DueQuarterHours(WallTime now, const std::set<WallTime>& finished);

// Whether the hourly job may report the hour that starts at `hour` at `now`: each of its four quarter hours is in
// `finished`, or lies so far back that no 15-minute run from `now` on will roll it up (beyond kLookBack), so
// nothing can be added to the hour once it is reported.
bool HourComplete(WallTime hour, WallTime now, const std::set<WallTime>& finished);

// The stamp of the collections of `quarter` (qvmongo::tableSuffix).
std::string Stamp(WallTime quarter);

// The bucket time text of `quarter` without leading zeros: 9 March 2021 07:00 gives "2021-3-9 7:0:00".
std::string BucketText(WallTime quarter);

// The `datetime` range of the records of `quarter` in its collections: from its first reading to an hour
// later, which takes in response records written shortly after their request's quarter hour ended and leaves
// out the records of another quarter hour whose stamp names the same collection (such stamps lie hours apart).
qvmongo::RecordTimes RecordTimesOf(WallTime quarter);

}  // namespace jobs
