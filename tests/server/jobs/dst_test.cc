// The roll-up times across daylight-saving changes (local time Europe/Berlin): the spring gap and the autumn
// repeat neither lose nor double a quarter hour or an hour.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <set>

#include "server/jobs/quarter_hours.h"
#include "server/jobs/wall_times.h"

namespace jobs {
namespace {

using jobs_testing::UtcInstant;
using jobs_testing::Wall;

const bool kZone = [] {
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  return true;
}();

// Runs every 15 minutes of real time (at hh:mm:20 UTC) from `first` to `last`; what each quarter hour's run was.
std::map<WallTime, WallTime> RollUpEveryQuarterHour(std::chrono::system_clock::time_point first,
                                                    std::chrono::system_clock::time_point last) {
  std::set<WallTime> finished;
  std::map<WallTime, WallTime> rolled_at;
  for (auto run = first; run <= last; run += std::chrono::minutes(15)) {
    WallTime wall = WallClock(run);
    for (WallTime q : DueQuarterHours(wall, finished)) {
      EXPECT_TRUE(finished.insert(q).second) << "twice: " << PaddedText(q);
      rolled_at[q] = wall;
    }
  }
  return rolled_at;
}

TEST(DaylightSavingTest, ClocksGoingBackRollTheRepeatedHourOnceAfterBothPasses) {
  // 31 October 2021: 03:00 CEST (01:00 UTC) becomes 02:00 CET; the readings 02:00-02:59 occur twice.
  ASSERT_EQ(WallClock(UtcInstant(2021, 10, 31, 0, 30)), Wall(2021, 10, 31, 2, 30));
  ASSERT_EQ(WallClock(UtcInstant(2021, 10, 31, 1, 30)), Wall(2021, 10, 31, 2, 30));
  std::map<WallTime, WallTime> rolled_at =
      RollUpEveryQuarterHour(UtcInstant(2021, 10, 30, 22, 0, 20), UtcInstant(2021, 10, 31, 6, 0, 20));
  for (WallTime q = Wall(2021, 10, 31, 0, 0); q <= Wall(2021, 10, 31, 4, 45); q = q + kQuarterHour) {
    ASSERT_TRUE(rolled_at.contains(q)) << PaddedText(q);
  }
  // 02:45 is rolled up only once the clock has passed 03:46, after the second pass through 02:45.
  EXPECT_GE(rolled_at[Wall(2021, 10, 31, 2, 45)], Wall(2021, 10, 31, 3, 46));
}

TEST(DaylightSavingTest, ClocksGoingForwardLoseNoQuarterHour) {
  // 28 March 2021: 02:00 CET (01:00 UTC) becomes 03:00 CEST; the readings 02:00-02:59 never occur.
  ASSERT_EQ(WallClock(UtcInstant(2021, 3, 28, 1, 0)), Wall(2021, 3, 28, 3, 0));
  std::map<WallTime, WallTime> rolled_at =
      RollUpEveryQuarterHour(UtcInstant(2021, 3, 27, 22, 0, 20), UtcInstant(2021, 3, 28, 6, 0, 20));
  for (WallTime q = Wall(2021, 3, 28, 0, 0); q <= Wall(2021, 3, 28, 5, 45); q = q + kQuarterHour) {
    EXPECT_TRUE(rolled_at.contains(q)) << PaddedText(q);
  }
  // The quarter hours before the gap are all rolled up by the first run after it.
  EXPECT_EQ(rolled_at[Wall(2021, 3, 28, 1, 45)], WallClock(UtcInstant(2021, 3, 28, 1, 0, 20)));
}

TEST(DaylightSavingTest, HourlyWindowEndFollowsTheWallClock) {
  // The hourly run reports up to 08:59:00 two hours back on the wall clock, whatever the offset did meanwhile.
  EXPECT_EQ(PaddedText(HourStart(WallClock(UtcInstant(2021, 3, 28, 1, 20))) - 3660), "2021-03-28 01:59:00");
  EXPECT_EQ(PaddedText(HourStart(WallClock(UtcInstant(2021, 10, 31, 1, 20))) - 3660), "2021-10-31 00:59:00");
}

}  // namespace
}  // namespace jobs
