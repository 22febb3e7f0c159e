// The bound on requests waiting for a worker: a handler's store work that cannot be started in time (too many
// already wait, or it waited past its limit) is answered at once by its shed answer and never runs.
#include <utility>  // before Asio's coroutine headers on g++ 12

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/http/serving.h"

namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// One worker, whose first store work is held until Release; requests are started one by one.
class StoreWorkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    route_.handler = [this](const server::HttpRequest&, server::HttpResponse& response) {
      response.store_work.run = [this](server::HttpResponse& out) {
        started_.fetch_add(1);
        held_.wait();
        out.body = "ran";
      };
      response.store_work.shed = [](server::HttpResponse& out) { out.body = "shed"; };
    };
    io_thread_ = std::thread([this] { io_.run(); });
  }
  void TearDown() override {
    if (!released_) Release();
    guard_.reset();
    io_thread_.join();
    workers_.join();
  }

  // Starts request `i`; its answer's body lands in answers_[i].
  void Start(size_t i) {
    asio::co_spawn(
        io_,
        [this, i]() -> asio::awaitable<void> {
          server::HttpResponse answer = co_await server::RunRoute(context_, route_, request_);
          std::lock_guard lock(mutex_);
          answers_[i] = answer.body;
        },
        asio::detached);
  }
  std::string Answer(size_t i) {
    std::lock_guard lock(mutex_);
    return answers_[i];
  }
  // Waits (up to ten seconds) for `what`.
  template <typename Check>
  bool WaitFor(Check what) {
    for (int i = 0; i < 2000 && !what(); ++i) std::this_thread::sleep_for(5ms);
    return what();
  }
  void Release() {
    released_ = true;
    release_.set_value();
  }

  settings::ServerSettings config_;
  server::Router router_;
  asio::thread_pool workers_{1};
  server::ServingCounters counters_;
  server::ServingContext context_{config_, router_, workers_, counters_};
  server::Route route_;
  server::HttpRequest request_;
  std::promise<void> release_;
  std::shared_future<void> held_ = release_.get_future().share();
  bool released_ = false;
  std::atomic<int> started_{0};
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_ = asio::make_work_guard(io_);
  std::thread io_thread_;
  std::mutex mutex_;
  std::string answers_[3];
};

TEST_F(StoreWorkTest, OverTheBoundIsShedAtOnce) {
  config_.worker_queue = 1;
  config_.worker_queue_wait = std::chrono::hours(1);
  Start(0);
  ASSERT_TRUE(WaitFor([&] { return started_ == 1; })) << "the first takes the only worker";
  Start(1);
  ASSERT_TRUE(WaitFor([&] { return counters_.waiting_for_worker == 1; })) << "the second waits";
  Start(2);
  ASSERT_TRUE(WaitFor([&] { return !Answer(2).empty(); })) << "the third is answered while the worker is held";
  EXPECT_EQ(Answer(2), "shed");
  EXPECT_EQ(Answer(0), "");
  Release();
  ASSERT_TRUE(WaitFor([&] { return !Answer(1).empty(); }));
  EXPECT_EQ(Answer(0), "ran");
  EXPECT_EQ(Answer(1), "ran");
  EXPECT_EQ(started_, 2);
  EXPECT_TRUE(WaitFor([&] { return counters_.handling == 0 && counters_.waiting_for_worker == 0; }));
}

TEST_F(StoreWorkTest, WaitedPastItsLimitIsShedWithoutRunning) {
  config_.worker_queue = 100;
  config_.worker_queue_wait = 500ms;  // room for the first to reach the worker on a loaded machine
  Start(0);
  ASSERT_TRUE(WaitFor([&] { return started_ == 1; }));
  Start(1);
  ASSERT_TRUE(WaitFor([&] { return counters_.waiting_for_worker == 1; }));
  std::this_thread::sleep_for(700ms);  // longer than its limit, before any worker is free
  Release();
  ASSERT_TRUE(WaitFor([&] { return !Answer(1).empty(); }));
  EXPECT_EQ(Answer(0), "ran");
  EXPECT_EQ(Answer(1), "shed");
  EXPECT_EQ(started_, 1);
}

}  // namespace
