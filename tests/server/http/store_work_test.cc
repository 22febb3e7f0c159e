// The bound on requests waiting for a worker: a handler's store work that cannot be started in time (too many
// already wait, or it waited past its limit) is answered at once by its shed answer and never runs, also while
// every worker stays busy; each request is answered exactly once, by its work or by its shed answer. Work that
// begins on the I/O thread answers there or hands its rest to a worker from any thread, under the same limit.
#include <utility>  // before Asio's coroutine headers on g++ 12

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <future>
#include <map>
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
      response.store_work.shed = [this](server::HttpResponse& out) {
        shed_.fetch_add(1);
        out.body = "shed";
      };
    };
    io_thread_ = std::thread([this] { io_.run(); });
  }
  void TearDown() override {
    if (!released_) Release();
    workers_.join();
    io_.stop();  // the deadlines' timer may still be armed
    io_thread_.join();
  }

  // Starts request `i`; its answer's body lands in answers_[i], and how often it was answered in times_[i].
  void Start(size_t i, const std::atomic<bool>& abandoned = kKept) {
    asio::co_spawn(
        io_,
        [this, i, &abandoned]() -> asio::awaitable<void> {
          server::HttpResponse answer = co_await server::RunRoute(context_, route_, request_, abandoned);
          std::lock_guard lock(mutex_);
          answers_[i] = answer.body;
          ++times_[i];
        },
        asio::detached);
  }
  size_t Answered() {
    std::lock_guard lock(mutex_);
    return times_.size();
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
  server::BunchedPosts rests_{workers_, 2};
  server::ServingContext context_{config_, router_, workers_, counters_, rests_, kMostTriesWaiting};
  static constexpr size_t kMostTriesWaiting = 4;
  server::Route route_;
  server::HttpRequest request_;
  std::promise<void> release_;
  std::shared_future<void> held_ = release_.get_future().share();
  bool released_ = false;
  std::atomic<int> started_{0};
  std::atomic<int> shed_{0};
  std::atomic<bool> gone_{false};  // a request's stream went away
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_ = asio::make_work_guard(io_);
  std::thread io_thread_;
  std::mutex mutex_;
  std::map<size_t, std::string> answers_;
  std::map<size_t, int> times_;
  static inline const std::atomic<bool> kKept{false};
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

// The only worker stays held: the one waiting behind it is answered by its shed answer once its limit has
// passed, and it never runs when the worker frees up.
TEST_F(StoreWorkTest, WaitedPastItsLimitIsShedWhileEveryWorkerIsBusy) {
  config_.worker_queue = 100;
  config_.worker_queue_wait = 300ms;  // room for the first to reach the worker on a loaded machine
  Start(0);
  ASSERT_TRUE(WaitFor([&] { return started_ == 1; }));
  Start(1);
  ASSERT_TRUE(WaitFor([&] { return !Answer(1).empty(); })) << "answered while the worker is still held";
  EXPECT_EQ(Answer(1), "shed");
  EXPECT_EQ(Answer(0), "");
  EXPECT_EQ(counters_.waiting_for_worker, 1u) << "its job stays queued, and counted, until a worker drops it";
  Release();
  ASSERT_TRUE(WaitFor([&] { return !Answer(0).empty(); }));
  EXPECT_TRUE(WaitFor([&] { return counters_.handling == 0 && counters_.waiting_for_worker == 0; }));
  EXPECT_EQ(Answer(0), "ran");
  EXPECT_EQ(Answer(1), "shed");
  EXPECT_EQ(started_, 1);
  EXPECT_EQ(shed_, 1);
  std::lock_guard lock(mutex_);
  EXPECT_EQ(times_, (std::map<size_t, int>{{0, 1}, {1, 1}}));
}

// A request whose stream went away while it waited is neither run nor shed, and still ends (with no answer).
TEST_F(StoreWorkTest, AbandonedWhileWaitingRunsNothing) {
  config_.worker_queue = 100;
  config_.worker_queue_wait = 300ms;
  Start(0);
  ASSERT_TRUE(WaitFor([&] { return started_ == 1; }));
  Start(1, gone_);
  ASSERT_TRUE(WaitFor([&] { return counters_.waiting_for_worker == 1; }));
  gone_ = true;
  ASSERT_TRUE(WaitFor([&] { return Answered() == 1; })) << "ended while the worker is still held";
  Release();
  EXPECT_TRUE(WaitFor([&] { return Answered() == 2 && counters_.waiting_for_worker == 0; }));
  EXPECT_EQ(started_, 1);
  EXPECT_EQ(shed_, 0);
  std::lock_guard lock(mutex_);
  EXPECT_EQ(times_, (std::map<size_t, int>{{0, 1}, {1, 1}}));
  EXPECT_EQ(answers_[1], "");
}

// Workers and deadlines race for many requests whose work takes about their limit: each request is answered
// exactly once, and only the requests answered by their work ran it.
TEST_F(StoreWorkTest, WorkerAndDeadlineNeverBothAnswer) {
  config_.worker_queue = 1000;
  config_.worker_queue_wait = 1ms;
  Release();
  route_.handler = [this](const server::HttpRequest&, server::HttpResponse& response) {
    response.store_work.run = [this](server::HttpResponse& out) {
      started_.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::microseconds(300));
      out.body = "ran";
    };
    response.store_work.shed = [this](server::HttpResponse& out) {
      shed_.fetch_add(1);
      out.body = "shed";
    };
  };
  constexpr size_t kRequests = 300;
  for (size_t i = 0; i < kRequests; ++i) {
    Start(i);
    if (i % 10 == 0) std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(WaitFor([&] { return Answered() == kRequests && counters_.waiting_for_worker == 0; }));
  std::lock_guard lock(mutex_);
  int ran = 0;
  for (const auto& [i, times] : times_) {
    EXPECT_EQ(times, 1) << i;
    ran += answers_[i] == "ran";
  }
  EXPECT_EQ(ran, started_);
  EXPECT_EQ(static_cast<int>(kRequests) - ran, shed_);
  EXPECT_GT(shed_, 0) << "some waited past their limit";
}

// What the store work keeps (StoreWork::state) was made on the I/O thread and is let go there, whether the
// work ran on a worker or was shed by its deadline.
TEST_F(StoreWorkTest, StateIsLetGoOnTheIoThread) {
  config_.worker_queue = 100;
  config_.worker_queue_wait = 300ms;
  struct State {
    std::mutex& mutex;
    std::vector<std::thread::id>& gone_on;
    ~State() {
      std::lock_guard lock(mutex);
      gone_on.push_back(std::this_thread::get_id());
    }
  };
  std::vector<std::thread::id> gone_on;
  route_.handler = [this, &gone_on](const server::HttpRequest&, server::HttpResponse& response) {
    response.store_work.run = [this](server::HttpResponse& out) {
      started_.fetch_add(1);
      held_.wait();
      out.body = "ran";
    };
    response.store_work.shed = [](server::HttpResponse& out) { out.body = "shed"; };
    response.store_work.state = std::make_shared<State>(mutex_, gone_on);
  };
  Start(0);
  ASSERT_TRUE(WaitFor([&] { return started_ == 1; }));
  Start(1);  // waits behind the held worker until its limit passes
  ASSERT_TRUE(WaitFor([&] { return !Answer(1).empty(); }));
  Release();
  ASSERT_TRUE(WaitFor([&] { return !Answer(0).empty() && counters_.waiting_for_worker == 0; }));
  EXPECT_EQ(Answer(0), "ran");
  EXPECT_EQ(Answer(1), "shed");
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard lock(mutex_);
    return gone_on.size() == 2;
  }));
  std::lock_guard lock(mutex_);
  for (std::thread::id id : gone_on) EXPECT_EQ(id, io_thread_.get_id());
}

// Work that begins on the I/O thread: answered there at once, or its rest handed over later from another thread
// (a store's) and run on a worker, or tried on the I/O thread first and run on a worker only when the attempt
// declines. The wait limit counts from the rest's queueing, not from the start: a rest that a slow store held
// past the limit still runs, and one that then waits for the held worker past the limit is shed by the I/O thread
// and never runs.
TEST_F(StoreWorkTest, BegunWorkAnswersAtOnceOrFromItsRestWhoseWaitStartsWhenItIsQueued) {
  config_.worker_queue = 100;
  config_.worker_queue_wait = 300ms;
  Release();
  std::mutex hand_mutex;
  std::vector<std::pair<std::shared_ptr<server::StoreWorkRest>, std::string>> to_hand;  // rests kept back
  std::atomic<int> rest_ran{0};
  std::atomic<int> attempts{0};
  std::thread::id rest_thread;
  std::thread::id attempt_thread;
  route_.handler = [&](const server::HttpRequest& request, server::HttpResponse& response) {
    const std::string mode = request.body;
    response.store_work.begin = [&, mode](server::HttpResponse& out, std::shared_ptr<server::StoreWorkRest> rest) {
      if (mode == "now") {
        out.body = "begun";
        return true;
      }
      std::lock_guard lock(hand_mutex);
      to_hand.emplace_back(std::move(rest), mode);
      return false;
    };
    response.store_work.shed = [](server::HttpResponse& out) { out.body = "shed"; };
  };
  auto hand_over = [&] {  // as a store's thread would
    std::thread store([&] {
      std::lock_guard lock(hand_mutex);
      for (auto& [rest, mode] : to_hand) {
        auto rest_of = [&, mode = mode](server::HttpResponse& out) {
          rest_thread = std::this_thread::get_id();
          ++rest_ran;
          out.body = "rest of " + mode;
        };
        if (mode.starts_with("try")) {
          auto attempt = [&, mode = mode](server::HttpResponse& out) {
            attempt_thread = std::this_thread::get_id();
            ++attempts;
            if (!mode.starts_with("try answers")) return false;
            out.body = "tried";
            return true;
          };
          rest->TryOnLoop(attempt, rest_of);
        } else {
          rest->OnWorker(rest_of);
        }
      }
      to_hand.clear();
    });
    store.join();
  };
  struct Case {
    std::string mode;
    std::chrono::milliseconds hand_after;  // how long the rest is kept back
    bool worker_held;                      // the only worker is busy until the answer is in
    std::string want;
    int runs;  // of the rest
  } cases[] = {
      {"now", 0ms, false, "begun", 0},
      {"soon", 10ms, false, "rest of soon", 1},
      {"slow store", 600ms, false, "rest of slow store", 1},
      {"worker held", 10ms, true, "shed", 0},
      {"try answers", 10ms, false, "tried", 0},
      {"try answers, worker held", 10ms, true, "tried", 0},
      {"try declines", 10ms, false, "rest of try declines", 1},
      {"try declines, worker held", 10ms, true, "shed", 0},
  };
  size_t i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    request_.body = c.mode;
    rest_ran = 0;
    attempts = 0;
    std::promise<void> free_worker;
    if (c.worker_held) asio::post(workers_, [held = free_worker.get_future().share()] { held.wait(); });
    Start(i);
    if (c.want != "begun") {  // its rest is kept back from when its work has begun on the I/O thread
      ASSERT_TRUE(WaitFor([&] {
        std::lock_guard lock(hand_mutex);
        return !to_hand.empty();
      }));
    }
    std::this_thread::sleep_for(c.hand_after);
    hand_over();
    ASSERT_TRUE(WaitFor([&] { return !Answer(i).empty(); }));
    EXPECT_EQ(Answer(i), c.want);
    free_worker.set_value();
    EXPECT_TRUE(WaitFor(
        [&] { return counters_.handling == 0 && counters_.waiting_for_worker == 0 && counters_.rest_to_come == 0; }));
    EXPECT_EQ(rest_ran, c.runs);
    if (c.runs) {
      EXPECT_NE(rest_thread, io_thread_.get_id());
    }
    EXPECT_EQ(attempts, c.mode.starts_with("try") ? 1 : 0);
    if (attempts) {
      EXPECT_EQ(attempt_thread, io_thread_.get_id());
    }
    ++i;
  }
  std::lock_guard lock(mutex_);
  for (const auto& [request, times] : times_) EXPECT_EQ(times, 1) << request;
}

// Rests wait to be tried on their I/O thread only up to the limit: those that come beyond it while the loop is
// busy go to the workers at once, and every request is answered once.
TEST_F(StoreWorkTest, RestsBeyondTheLimitOfTriesGoToTheWorkers) {
  config_.worker_queue = 100;
  config_.worker_queue_wait = 10s;
  Release();
  std::mutex hand_mutex;
  std::vector<std::shared_ptr<server::StoreWorkRest>> to_hand;
  route_.handler = [&](const server::HttpRequest&, server::HttpResponse& response) {
    response.store_work.begin = [&](server::HttpResponse&, std::shared_ptr<server::StoreWorkRest> rest) {
      std::lock_guard lock(hand_mutex);
      to_hand.push_back(std::move(rest));
      return false;
    };
  };
  constexpr size_t kRequests = kMostTriesWaiting + 2;
  for (size_t i = 0; i < kRequests; ++i) Start(i);
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard lock(hand_mutex);
    return to_hand.size() == kRequests;
  }));
  std::promise<void> free_loop;
  asio::post(io_, [busy = free_loop.get_future().share()] { busy.wait(); });
  std::atomic<int> on_workers{0};
  std::thread store([&] {
    for (auto& rest : to_hand) {
      rest->TryOnLoop(
          [](server::HttpResponse& out) {
            out.body = "tried";
            return true;
          },
          [&](server::HttpResponse& out) {
            ++on_workers;
            out.body = "on a worker";
          });
    }
  });
  store.join();
  EXPECT_TRUE(WaitFor([&] { return on_workers == 2; })) << "the rests beyond the limit waited for the busy loop";
  free_loop.set_value();
  ASSERT_TRUE(WaitFor([&] { return Answered() == kRequests; }));
  size_t tried = 0;
  for (size_t i = 0; i < kRequests; ++i) tried += Answer(i) == "tried" ? 1 : 0;
  EXPECT_EQ(tried, kMostTriesWaiting);
  EXPECT_EQ(on_workers, 2);
  EXPECT_TRUE(WaitFor([&] {
    return counters_.tries_waiting == 0 && counters_.rest_to_come == 0 && counters_.waiting_for_worker == 0 &&
           counters_.handling == 0;
  }));
  std::lock_guard lock(mutex_);
  for (const auto& [request, times] : times_) EXPECT_EQ(times, 1) << request;
}

// Jobs pushed from many threads each run once, on the pool, also when far more come than bunches.
TEST(BunchedPostsTest, EveryJobRunsOnceOnThePool) {
  asio::thread_pool pool(3);
  server::BunchedPosts posts(pool, 4);
  constexpr int kThreads = 4, kEach = 500;
  std::vector<std::atomic<int>> runs(kThreads * kEach);
  std::vector<std::thread> pushers;
  for (int t = 0; t < kThreads; ++t) {
    pushers.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) posts.Push([&runs, k = t * kEach + i] { ++runs[k]; });
    });
  }
  for (auto& pusher : pushers) pusher.join();
  pool.join();
  for (size_t k = 0; k < runs.size(); ++k) ASSERT_EQ(runs[k].load(), 1) << k;
}

}  // namespace
