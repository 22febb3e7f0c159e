#include "qvextrafunc/store_backoff.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using qvextrafunc::StoreBackoff;
using Clock = StoreBackoff::Clock;

// One store's life as its clients see it, step by step on a driven clock.
TEST(StoreBackoffTest, FailsFastAfterAFailureAndLetsOneProbeThroughPerPause) {
  StoreBackoff backoff(500ms);
  const Clock::time_point t0{};
  struct Step {
    const char* what;
    Clock::duration at;
    enum { kAdmit, kFail, kSucceed } event;
    bool admitted;  // for kAdmit
  } steps[] = {
      {"healthy: every call goes", 0ms, Step::kAdmit, true},
      {"healthy: every call goes", 1ms, Step::kAdmit, true},
      {"a call times out", 1000ms, Step::kFail, false},
      {"within the pause: refused", 1000ms, Step::kAdmit, false},
      {"a call already waiting fails too: the pause starts again, no longer", 1200ms, Step::kFail, false},
      {"within the pause: refused", 1699ms, Step::kAdmit, false},
      {"pause over: one probe", 1700ms, Step::kAdmit, true},
      {"while the probe runs: refused", 1700ms, Step::kAdmit, false},
      {"while the probe runs: refused", 2199ms, Step::kAdmit, false},
      {"the probe fails: the pause doubles", 2400ms, Step::kFail, false},
      {"a doubled pause", 3399ms, Step::kAdmit, false},
      {"next probe", 3400ms, Step::kAdmit, true},
      {"it fails: doubles again", 4500ms, Step::kFail, false},
      {"next probe", 6500ms, Step::kAdmit, true},
      {"it fails: the pause stays at four times the first", 7600ms, Step::kFail, false},
      {"longest pause", 9599ms, Step::kAdmit, false},
      {"next probe", 9600ms, Step::kAdmit, true},
      {"the store answers the probe", 9610ms, Step::kSucceed, false},
      {"healthy again: every call goes", 9611ms, Step::kAdmit, true},
      {"healthy again: every call goes", 9611ms, Step::kAdmit, true},
      {"a new failure starts from the first pause", 10000ms, Step::kFail, false},
      {"within it", 10499ms, Step::kAdmit, false},
      {"probe", 10500ms, Step::kAdmit, true},
  };
  for (const Step& step : steps) {
    switch (step.event) {
      case Step::kAdmit:
        EXPECT_EQ(backoff.Admit(t0 + step.at), step.admitted) << step.what << " at " << step.at.count();
        break;
      case Step::kFail:
        backoff.Failed(t0 + step.at);
        EXPECT_TRUE(backoff.BackingOff()) << step.what;
        break;
      case Step::kSucceed:
        backoff.Succeeded();
        EXPECT_FALSE(backoff.BackingOff()) << step.what;
        break;
    }
  }
}

TEST(StoreBackoffTest, AProbeWhoseCallerNeverReportsDoesNotStallTheStore) {
  StoreBackoff backoff(100ms);
  const Clock::time_point t0{};
  backoff.Failed(t0);
  EXPECT_TRUE(backoff.Admit(t0 + 100ms));   // the probe, which never reports
  EXPECT_FALSE(backoff.Admit(t0 + 150ms));  // still its pause
  EXPECT_TRUE(backoff.Admit(t0 + 200ms));   // the next probe all the same
}

TEST(StoreBackoffTest, AZeroPauseNeverBacksOff) {
  StoreBackoff backoff(0ms);
  backoff.Failed(Clock::time_point{});
  EXPECT_FALSE(backoff.BackingOff());
  EXPECT_TRUE(backoff.Admit(Clock::time_point{}));
}

TEST(StoreBackoffTest, ManyThreadsAtThePauseEndLetExactlyOneProbeThrough) {
  StoreBackoff backoff(1h);
  const Clock::time_point t0{};
  backoff.Failed(t0);
  std::atomic<int> admitted{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      for (int j = 0; j < 1000; ++j) admitted += backoff.Admit(t0 + 1h) ? 1 : 0;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(admitted.load(), 1);
}

}  // namespace
