#include "qvextrafunc/published.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using qvextrafunc::Published;

// A published value that knows whether it is still alive: a reader that used one after it was destroyed
// would find `check` wiped (and the sanitizer builds would report the use).
struct Pool {
  explicit Pool(int id_) : id(id_), check(id_ * 7 + 1) { ++live; }
  ~Pool() {
    check = 0;
    --live;
  }
  bool Intact() const { return check == id * 7 + 1; }

  int id;
  int check;
  static inline std::atomic<int> live{0};
};

// The values still alive once this thread has let go of its copy (by reading one that holds nothing).
int LiveOnceThisThreadLetsGo() {
  Published<Pool> nothing;
  nothing.Read();
  return Pool::live.load();
}

// Runs `body` on a thread of its own to the end: its copy of the value goes with it.
template <typename Body>
void OnOwnThread(Body body) {
  std::thread(body).join();
}

TEST(PublishedTest, EveryThreadReadsTheLatestPublication) {
  Published<Pool> current;
  EXPECT_EQ(current.Read(), nullptr);
  OnOwnThread([&] { EXPECT_EQ(current.Read(), nullptr); });

  current.Publish(std::make_shared<Pool>(1));
  EXPECT_EQ(current.Read()->id, 1);
  current.Publish(std::make_shared<Pool>(2));
  EXPECT_EQ(current.Read()->id, 2);
  OnOwnThread([&] { EXPECT_EQ(current.Read()->id, 2); });
  current.Publish(nullptr);
  EXPECT_EQ(current.Read(), nullptr);
}

// Two values of the same type, read in turn on one thread, each give their own.
TEST(PublishedTest, InstancesOfOneTypeReadInTurnKeepTheirOwnValues) {
  Published<Pool> redis;
  Published<Pool> mongo;
  redis.Publish(std::make_shared<Pool>(10));
  mongo.Publish(std::make_shared<Pool>(20));
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(redis.Read()->id, 10);
    EXPECT_EQ(mongo.Read()->id, 20);
  }
  redis.Publish(std::make_shared<Pool>(11));
  EXPECT_EQ(mongo.Read()->id, 20);
  EXPECT_EQ(redis.Read()->id, 11);
}

// A call that read the value before it was replaced finishes on it: the value lives on until that thread reads
// again, and is destroyed then, not kept for ever.
TEST(PublishedTest, ReplacedValueLivesUntilItsLastReaderReadsAgain) {
  const int live_before = LiveOnceThisThreadLetsGo();
  std::weak_ptr<Pool> first;
  {
    Published<Pool> current;
    current.Publish(std::make_shared<Pool>(1));
    first = current.Read();

    std::mutex mutex;
    std::condition_variable changed;
    int step = 0;  // 1: the reader holds the first value; 2: it has been replaced; 3: the reader is done
    auto wait_for = [&](int wanted) {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return step == wanted; });
    };
    auto go_to = [&](int next) {
      std::lock_guard<std::mutex> lock(mutex);
      step = next;
      changed.notify_all();
    };

    std::thread reader([&] {
      const Pool& held = *current.Read();  // a call in flight
      go_to(1);
      wait_for(2);
      EXPECT_TRUE(held.Intact());
      EXPECT_EQ(held.id, 1);
      EXPECT_EQ(current.Read()->id, 2);  // its next call takes the new value and lets the old one go
      go_to(3);
      wait_for(4);
    });
    wait_for(1);
    current.Publish(std::make_shared<Pool>(2));
    current.Read();  // this thread lets the first value go too
    EXPECT_FALSE(first.expired());
    go_to(2);
    wait_for(3);
    EXPECT_TRUE(first.expired());
    go_to(4);
    reader.join();
  }
  // The reader took its copy with it when it ended; only this thread's copy of the last value is left.
  EXPECT_EQ(LiveOnceThisThreadLetsGo(), live_before);
}

// Readers on several threads while the value is replaced over and over: every read gives an intact value, no
// thread ever goes back to an older publication, and every reader ends up with the last one. The sanitizer
// builds (tsan, asan) check the same run for races and for uses after free.
TEST(PublishedTest, ReadersStaySafeWhileTheValueIsReplaced) {
  constexpr int kReaders = 6;
  constexpr int kPublications = 300;
  const int live_before = LiveOnceThisThreadLetsGo();
  {
    Published<Pool> current;
    current.Publish(std::make_shared<Pool>(0));
    std::atomic<int> faults{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
      readers.emplace_back([&] {
        int last = 0;
        while (last < kPublications) {
          const std::shared_ptr<Pool>& pool = current.Read();
          if (!pool->Intact() || pool->id < last) ++faults;
          last = pool->id;
          if (last % 16 == 0) {
            std::shared_ptr<Pool> kept = pool;  // a copy outlives the thread's next read
            current.Read();
            if (!kept->Intact()) ++faults;
          }
        }
      });
    }
    for (int id = 1; id <= kPublications; ++id) {
      current.Publish(std::make_shared<Pool>(id));
      if (id % 32 == 0) std::this_thread::yield();
    }
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(faults.load(), 0);
    EXPECT_EQ(current.Read()->id, kPublications);
  }
  EXPECT_EQ(LiveOnceThisThreadLetsGo(), live_before);
}

}  // namespace
