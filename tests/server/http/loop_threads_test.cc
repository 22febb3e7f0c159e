#include "server/http/loop_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <future>
#include <thread>

namespace server {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// A number of the calling thread's own, never shared with a thread that ended before it (a thread id can be).
int ThreadSerial() {
  static std::atomic<int> next{0};
  thread_local const int serial = ++next;
  return serial;
}

int SerialOf(asio::io_context& loop) {
  std::promise<int> serial;
  asio::post(loop, [&serial] { serial.set_value(ThreadSerial()); });
  return serial.get_future().get();
}

TEST(LoopThreadsTest, MovesEveryLoopWithItsWorkToANewThreadUntilStopped) {
  asio::io_context a(1), b(1);
  LoopThreads threads({&a, &b});
  std::thread running([&threads] { threads.Run(); });
  const int a_before = SerialOf(a), b_before = SerialOf(b);
  EXPECT_NE(a_before, b_before);

  // Work that waits across the move, and work posted while it happens, all runs, on the new threads.
  std::promise<int> fired;
  asio::steady_timer timer(a, 50ms);
  timer.async_wait([&fired](const boost::system::error_code&) { fired.set_value(ThreadSerial()); });
  std::atomic<int> ran{0};
  std::thread posting([&] {
    for (int i = 0; i < 1000; ++i) asio::post(i % 2 ? a : b, [&ran] { ++ran; });
  });
  threads.MoveToNewThreads();
  posting.join();
  const int a_after = SerialOf(a), b_after = SerialOf(b);
  EXPECT_NE(a_after, a_before);
  EXPECT_NE(b_after, b_before);
  EXPECT_EQ(fired.get_future().get(), a_after);
  EXPECT_EQ(ran.load(), 1000);

  threads.Stop();
  running.join();
  threads.MoveToNewThreads();  // not running: returns at once
}

TEST(LoopThreadsTest, StoppedBeforeRunningRunsNothing) {
  asio::io_context loop(1);
  LoopThreads threads({&loop});
  threads.Stop();
  bool ran = false;
  asio::post(loop, [&ran] { ran = true; });
  threads.Run();
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace server
