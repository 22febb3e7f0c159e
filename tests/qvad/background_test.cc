#include "qvad/background.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>

namespace {

TEST(BackgroundExecutor, FullQueueRunsInlineAndNothingIsLost) {
  std::atomic<int> done{0};
  std::latch release(1);
  std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> inline_runs{0};
  {
    qvad::BackgroundExecutor executor(1, 2);
    executor.Post([&] {
      release.wait();
      ++done;
    });  // occupies the only worker
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (int i = 0; i < 5; ++i) {
      executor.Post([&] {
        if (std::this_thread::get_id() == caller) ++inline_runs;
        ++done;
      });
    }
    EXPECT_GE(inline_runs.load(), 3);                                // two fit in the queue, the rest ran on the caller
    executor.Post([] { throw std::runtime_error("task failed"); });  // caught, logged, executor goes on
    release.count_down();
  }
  EXPECT_EQ(done.load(), 6);
}

}  // namespace
