// Which quarter hours a 15-minute run rolls up, and the names and texts of a quarter hour (local time UTC).
#include "server/jobs/quarter_hours.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <set>
#include <vector>

#include "server/jobs/wall_times.h"

namespace jobs {
namespace {

using jobs_testing::Wall;

const bool kZone = [] {
  setenv("TZ", "UTC", 1);
  tzset();
  return true;
}();

TEST(DueQuarterHoursTest, LatestDueIsTheQuarterHourAnHourBeforeTheRunsOwn) {
  struct Case {
    WallTime run;
    WallTime latest;
  };
  const Case cases[] = {
      {Wall(2021, 3, 9, 10, 7), Wall(2021, 3, 9, 9, 0)},
      {Wall(2021, 3, 9, 10, 15, 59), Wall(2021, 3, 9, 9, 0)},  // minute 15 still belongs to bucket 0
      {Wall(2021, 3, 9, 10, 16), Wall(2021, 3, 9, 9, 15)},
      {Wall(2021, 3, 9, 10, 46), Wall(2021, 3, 9, 9, 45)},
      {Wall(2021, 3, 1, 0, 10), Wall(2021, 2, 28, 23, 0)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LastDueQuarterHour(c.run), c.latest) << PaddedText(c.run);
    std::vector<WallTime> due = DueQuarterHours(c.run, {});
    ASSERT_EQ(due.size(), 96u) << "a day of quarter hours when none is finished";
    EXPECT_EQ(due.back(), c.latest);
    EXPECT_EQ(due.front(), c.latest - kDay + kQuarterHour);
  }
}

TEST(DueQuarterHoursTest, OnlyUnfinishedOnesOldestFirst) {
  // A two-hour outage: everything up to 07:45 is finished; the run at 10:07 catches up 08:00 to 09:00.
  std::set<WallTime> finished;
  for (WallTime q = Wall(2021, 3, 8, 9, 15); q <= Wall(2021, 3, 9, 7, 45); q = q + kQuarterHour) finished.insert(q);
  std::vector<WallTime> due = DueQuarterHours(Wall(2021, 3, 9, 10, 7), finished);
  std::vector<WallTime> expected = {Wall(2021, 3, 9, 8, 0), Wall(2021, 3, 9, 8, 15), Wall(2021, 3, 9, 8, 30),
                                    Wall(2021, 3, 9, 8, 45), Wall(2021, 3, 9, 9, 0)};
  EXPECT_EQ(due, expected);
}

// Runs every 15 minutes at hh:00:30, hh:15:30, ...: two runs fall into bucket 0 and none into a later bucket's
// start, yet with the ledger every quarter hour is rolled up once, at most 30 minutes after it became due.
TEST(DueQuarterHoursTest, RunsOffTheBucketEdgesRollEachQuarterHourOnce) {
  std::set<WallTime> finished;
  std::map<WallTime, WallTime> rolled_at;
  const WallTime first_run = Wall(2021, 3, 9, 0, 0, 30);
  for (WallTime run = first_run; run <= Wall(2021, 3, 10, 0, 0, 30); run = run + kQuarterHour) {
    for (WallTime q : DueQuarterHours(run, finished)) {
      EXPECT_TRUE(finished.insert(q).second) << PaddedText(q);
      rolled_at[q] = run;
    }
  }
  for (WallTime q = Wall(2021, 3, 9, 0, 0); q <= Wall(2021, 3, 9, 23, 0); q = q + kQuarterHour) {
    ASSERT_TRUE(rolled_at.contains(q)) << PaddedText(q);
    if (rolled_at[q] == first_run) continue;  // caught up by the first run
    EXPECT_GE(rolled_at[q], q + kHour) << PaddedText(q);
    EXPECT_LE(rolled_at[q], q + kHour + 30 * kMinute) << PaddedText(q);
  }
}

TEST(QuarterHourTextsTest, StampBucketTextAndRecordTimes) {
  struct Case {
    WallTime quarter;
    const char* stamp;
    const char* bucket;
    const char* from;
    const char* to;
  };
  const Case cases[] = {
      {Wall(2021, 2, 28, 23, 0), "2021228230", "2021-2-28 23:0:00", "2021-02-28 23:00:00", "2021-03-01 00:00:00"},
      {Wall(2021, 3, 9, 7, 0), "20213970", "2021-3-9 7:0:00", "2021-03-09 07:00:00", "2021-03-09 08:00:00"},
      {Wall(2021, 3, 9, 7, 15), "202139715", "2021-3-9 7:15:00", "2021-03-09 07:16:00", "2021-03-09 08:16:00"},
      {Wall(2021, 12, 23, 18, 45), "202112231845", "2021-12-23 18:45:00", "2021-12-23 18:46:00", "2021-12-23 19:46:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Stamp(c.quarter), c.stamp);
    EXPECT_EQ(BucketText(c.quarter), c.bucket);
    qvmongo::RecordTimes times = RecordTimesOf(c.quarter);
    EXPECT_EQ(times.from, c.from);
    EXPECT_EQ(times.to, c.to);
  }
}

// 1 January 01:30 and 13:00 share a collection; their record ranges do not overlap.
TEST(QuarterHourTextsTest, CollidingStampsHaveSeparateRecordTimes) {
  WallTime early = Wall(2021, 1, 1, 1, 30);
  WallTime late = Wall(2021, 1, 1, 13, 0);
  ASSERT_EQ(Stamp(early), Stamp(late));
  EXPECT_LE(RecordTimesOf(early).to, RecordTimesOf(late).from);
}

TEST(WallClockTest, PaddedTextRoundTrips) {
  WallTime when = Wall(2021, 3, 9, 7, 5, 9);
  EXPECT_EQ(PaddedText(when), "2021-03-09 07:05:09");
  WallTime parsed;
  ASSERT_TRUE(ParsePaddedText("2021-03-09 07:05:09", parsed));
  EXPECT_EQ(parsed, when);
  EXPECT_FALSE(ParsePaddedText("2021-03-09 07:05", parsed));
  EXPECT_FALSE(ParsePaddedText("2021-03-09 07:05:09x", parsed));
}

}  // namespace
}  // namespace jobs
