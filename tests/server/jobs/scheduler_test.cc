// The interval scheduler, driven by a hand-moved clock and runs started in place.
#include "server/jobs/scheduler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace jobs {
namespace {

using namespace std::chrono_literals;

class SchedulerTest : public ::testing::Test {
 protected:
  // The moment of every run of each job, in seconds after the start.
  std::vector<long> RunsOf(const std::string& name) const {
    std::vector<long> seconds;
    for (const auto& [job, at] : runs_) {
      if (job == name) seconds.push_back(at);
    }
    return seconds;
  }

  // Ticks once a second (plus `drift` per tick) until `until` seconds after the start.
  void TickUntil(long until, std::chrono::milliseconds drift = 0ms) {
    while (now_ < start_ + std::chrono::seconds(until)) {
      now_ += 1s + drift;
      scheduler_.Tick();
    }
  }

  long Elapsed() const { return std::chrono::duration_cast<std::chrono::seconds>(now_ - start_).count(); }

  const std::chrono::system_clock::time_point start_ = std::chrono::system_clock::from_time_t(1615280000);
  std::chrono::system_clock::time_point now_ = start_;
  std::vector<std::pair<std::string, long>> runs_;
  std::vector<std::function<void()>> started_;  // runs handed to the launcher, not yet finished
  Scheduler scheduler_{[this] { return now_; }, [this](std::function<void()> run) { started_.push_back(run); }};

  void FinishStarted() {
    for (auto& run : started_) run();
    started_.clear();
  }
};

TEST_F(SchedulerTest, FirstRunOnePeriodAfterRegistrationThenEveryPeriod) {
  scheduler_.Every(15min, [this] { runs_.emplace_back("quarter", Elapsed()); });
  scheduler_.Every(1h, [this] { runs_.emplace_back("hourly", Elapsed()); });
  for (long second = 1; second <= 2 * 3600; ++second) {
    TickUntil(second);
    FinishStarted();
  }
  EXPECT_EQ(RunsOf("quarter"), (std::vector<long>{900, 1800, 2700, 3600, 4500, 5400, 6300, 7200}));
  EXPECT_EQ(RunsOf("hourly"), (std::vector<long>{3600, 7200}));
}

TEST_F(SchedulerTest, NextRunCountsFromTheStartOfTheLastAndRunsMayOverlap) {
  scheduler_.Every(10s, [this] { runs_.emplace_back("job", Elapsed()); });
  // None of the runs finishes: each later one still starts on time.
  TickUntil(35);
  EXPECT_EQ(started_.size(), 3u);
  FinishStarted();
  EXPECT_EQ(RunsOf("job"), (std::vector<long>{35, 35, 35}));  // all three ran when finished
}

TEST_F(SchedulerTest, LateTicksDriftTheRunTimes) {
  scheduler_.Every(10s, [this] { runs_.emplace_back("job", Elapsed()); });
  // Each tick comes 1.5 s after the last: a run starts at the first tick past its second, the next one counts
  // from there.
  for (int i = 0; i < 24; ++i) {
    now_ += 1500ms;
    scheduler_.Tick();
    FinishStarted();
  }
  EXPECT_EQ(RunsOf("job"), (std::vector<long>{10, 21, 31}));
}

}  // namespace
}  // namespace jobs
