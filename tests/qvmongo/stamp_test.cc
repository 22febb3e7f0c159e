#include "qvmongo/stamp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

TEST(GetMinTest, QuarterHourBuckets) {
  const int cases[][2] = {{0, 0}, {15, 0}, {16, 15}, {30, 15}, {31, 30}, {45, 30}, {46, 45}, {59, 45}};
  for (const auto& [minute, bucket] : cases) EXPECT_EQ(qvmongo::GetMin(minute), bucket) << minute;
}

// The stamps are made from local time: the process runs in a zone 5:30 ahead of UTC here, so that a stamp made
// from UTC would show the wrong hour.
class LocalTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TZ");
    if (old) old_zone_ = old;
    had_zone_ = old != nullptr;
    setenv("TZ", "QVT-05:30", 1);
    tzset();
  }
  void TearDown() override {
    if (had_zone_) {
      setenv("TZ", old_zone_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

  // The instant at which the clocks of the zone show the given local time.
  static std::chrono::system_clock::time_point At(int year, int month, int day, int hour, int minute, int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    std::time_t utc = timegm(&local) - (5 * 3600 + 30 * 60);
    return std::chrono::system_clock::from_time_t(utc);
  }

  std::string old_zone_;
  bool had_zone_ = false;
};

TEST_F(LocalTimeTest, StampOfEachQuarterHour) {
  struct Case {
    int month, day, hour, minute;
    const char* stamp;
  };
  const Case cases[] = {
      {3, 9, 7, 0, "20213970"},     {3, 9, 7, 15, "20213970"},    {3, 9, 7, 16, "202139715"},
      {3, 9, 7, 30, "202139715"},   {3, 9, 7, 31, "202139730"},   {3, 9, 7, 45, "202139730"},
      {3, 9, 7, 46, "202139745"},   {3, 9, 7, 59, "202139745"},   {12, 23, 18, 59, "202112231845"},
      {5, 1, 11, 40, "2021511130"}, {5, 11, 1, 40, "2021511130"},  // different hours, one stamp
      {1, 1, 0, 5, "20211100"},
  };
  for (const Case& c : cases) {
    std::tm local = qvmongo::LocalTime(At(2021, c.month, c.day, c.hour, c.minute, 30));
    EXPECT_EQ(qvmongo::tableSuffix(local), c.stamp) << c.month << "/" << c.day << " " << c.hour << ":" << c.minute;
  }
}

TEST_F(LocalTimeTest, RecordTimeIsZeroPadded) {
  EXPECT_EQ(qvmongo::DateTimeText(qvmongo::LocalTime(At(2021, 3, 9, 7, 5, 3))), "2021-03-09 07:05:03");
  EXPECT_EQ(qvmongo::DateTimeText(qvmongo::LocalTime(At(2021, 12, 23, 18, 59, 59))), "2021-12-23 18:59:59");
}

}  // namespace
