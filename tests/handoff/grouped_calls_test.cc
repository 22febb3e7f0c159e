// Grouped calls: callers that come while a group is in flight go out together in the next group, each caller
// gets its own outcome and returns only once it is set; a started call goes out while its caller carries on and
// its ticket (waited on or dropped) returns only once it has run; a posted call goes out with the next group and
// nobody waits for it; a runner that throws still wakes its callers and hands its failure to the owner;
// after Stop a call runs on its caller's thread.
#include "handoff/grouped_calls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct Square {
  explicit Square(int in = 0) : input(in) {}
  int input;
  int output = -1;  // -1: not run
  std::thread::id ran_on;
};

// Runs every group by squaring its inputs, after waiting for `gate`; keeps the inputs of every group.
struct Runner {
  std::mutex mutex;
  std::vector<std::vector<int>> groups;
  std::shared_future<void> gate;
  std::atomic<int> started{0};
  std::atomic<int> finished{0};  // groups whose outcomes are all set
  bool throws = false;

  explicit Runner(std::shared_future<void> g) : gate(std::move(g)) {}

  void operator()(std::span<Square* const> group) {
    ++started;
    gate.wait();
    std::vector<int> inputs;
    for (Square* call : group) inputs.push_back(call->input);
    {
      std::lock_guard lock(mutex);
      groups.push_back(inputs);
    }
    if (throws) throw std::runtime_error("store gone");
    for (Square* call : group) {
      call->output = call->input * call->input;
      call->ran_on = std::this_thread::get_id();
    }
    ++finished;
  }
};

std::shared_future<void> Open() {
  std::promise<void> open;
  open.set_value();
  return open.get_future().share();
}

// The failures the calls below handed to their owner.
std::atomic<int> g_failures{0};
void CountFailure() { ++g_failures; }

// Squares grouped on a thread of their own, run by `runner`.
handoff::GroupedCalls<Square> GroupedSquares(Runner& runner) {
  return {"test-group", [&runner](std::span<Square* const> g) { runner(g); }, CountFailure};
}

bool WaitFor(const std::function<bool()>& condition) {
  for (int i = 0; i < 2000 && !condition(); ++i) std::this_thread::sleep_for(5ms);
  return condition();
}

TEST(GroupedCalls, CallsThatComeDuringAGroupGoOutTogetherEachWithItsOwnOutcome) {
  std::promise<void> open;
  Runner runner(open.get_future().share());
  auto calls = GroupedSquares(runner);

  Square first(1);
  std::thread first_caller([&] { calls.Run(first); });
  ASSERT_TRUE(WaitFor([&] { return runner.started == 1; })) << "the lone call goes out at once";

  constexpr int kWaiting = 6;
  std::vector<Square> waiting(kWaiting);
  std::atomic<int> returned{0};
  std::vector<std::thread> callers;
  for (int i = 0; i < kWaiting; ++i) {
    waiting[i].input = i + 2;
    callers.emplace_back([&, i] {
      calls.Run(waiting[i]);
      EXPECT_EQ(waiting[i].output, (i + 2) * (i + 2)) << "returned before its outcome was set";
      ++returned;
    });
  }
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(returned, 0) << "nobody returns while their group waits";
  EXPECT_EQ(runner.started, 1) << "no second group while the first is in flight";

  open.set_value();
  first_caller.join();
  for (auto& caller : callers) caller.join();
  calls.Stop();

  EXPECT_EQ(first.output, 1);
  ASSERT_EQ(runner.groups.size(), 2u) << "the six that waited went out as one group";
  EXPECT_EQ(runner.groups[0], std::vector<int>{1});
  EXPECT_EQ(std::set<int>(runner.groups[1].begin(), runner.groups[1].end()), (std::set<int>{2, 3, 4, 5, 6, 7}));
  EXPECT_NE(waiting[0].ran_on, std::this_thread::get_id());
}

TEST(GroupedCalls, AStartedCallGoesOutWhileItsCallerCarriesOnAndItsTicketWaitsForIt) {
  std::promise<void> open;
  Runner runner(open.get_future().share());
  auto calls = GroupedSquares(runner);

  Square started(5);
  handoff::PendingCall ticket = calls.Start(started);
  ASSERT_TRUE(WaitFor([&] { return runner.started == 1; })) << "the call goes out without its caller waiting";
  Square other(6);
  std::thread other_caller([&] { calls.Run(other); });  // comes while the started call is in flight

  std::atomic<bool> waited{false};
  std::thread waiter([&] {
    ticket.Wait();
    EXPECT_EQ(started.output, 25) << "the ticket returned before the call had run";
    waited = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(waited) << "the ticket waits while the group is held";
  open.set_value();
  waiter.join();
  other_caller.join();
  ticket.Wait();  // again: returns at once
  EXPECT_EQ(other.output, 36);
  ASSERT_EQ(runner.groups.size(), 2u);
  EXPECT_EQ(runner.groups[0], std::vector<int>{5});
  EXPECT_NE(started.ran_on, std::this_thread::get_id());
}

TEST(GroupedCalls, PostedCallsJoinTheNextGroupWithoutAnyoneWaitingAndTheWaitedOnesStillWake) {
  std::promise<void> open;
  Runner runner(open.get_future().share());
  auto calls = GroupedSquares(runner);

  Square first(2);
  calls.Post(first);  // returns at once: the group is held behind the gate
  ASSERT_TRUE(WaitFor([&] { return runner.started == 1; }));
  Square posted(3), waited(4);
  calls.Post(posted);
  std::thread caller([&] { calls.Run(waited); });
  std::this_thread::sleep_for(20ms);
  open.set_value();
  caller.join();
  EXPECT_EQ(waited.output, 16);
  ASSERT_TRUE(WaitFor([&] { return runner.finished == 2; }));
  calls.Stop();
  EXPECT_EQ(first.output, 4);
  EXPECT_EQ(posted.output, 9);
  EXPECT_EQ(std::set<int>(runner.groups[1].begin(), runner.groups[1].end()), (std::set<int>{3, 4}));
}

TEST(GroupedCalls, ADroppedTicketWaitsForItsCallBeforeTheCallGoes) {
  std::promise<void> open;
  Runner runner(open.get_future().share());
  auto calls = GroupedSquares(runner);

  std::atomic<bool> dropped{false};
  auto square = std::make_unique<Square>(7);
  std::thread caller([&] {
    { handoff::PendingCall ticket = calls.Start(*square); }
    dropped = true;
  });
  ASSERT_TRUE(WaitFor([&] { return runner.started == 1; }));
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(dropped) << "a ticket dropped unwaited let go of a call still in flight";
  open.set_value();
  caller.join();
  EXPECT_EQ(square->output, 49);
  square.reset();  // the thread is done with it: freeing it now is safe (ASan would catch a late write)

  // Moving a ticket hands its wait over; the one moved from no longer waits.
  Square moved(8);
  handoff::PendingCall first = calls.Start(moved);
  handoff::PendingCall second = std::move(first);
  second.Wait();
  EXPECT_EQ(moved.output, 64);
}

TEST(GroupedCalls, AThrowingRunnerStillWakesItsCallersWithTheirOutcomeUnset) {
  Runner runner(Open());
  runner.throws = true;
  const int failures_before = g_failures.load();
  auto calls = GroupedSquares(runner);
  std::vector<Square> squares(4);
  std::vector<std::thread> callers;
  for (Square& square : squares) callers.emplace_back([&] { calls.Run(square); });
  for (auto& caller : callers) caller.join();
  for (const Square& square : squares) EXPECT_EQ(square.output, -1);
  EXPECT_GE(g_failures.load() - failures_before, 1) << "each throw goes to the owner's failure handler";
}

// A call that asks to learn when it is done hears it once, on the thread that ran it, when its ticket reads Done
// and its outcome is set; after Stop, on its caller's thread before Start returns.
TEST(GroupedCalls, AThenRunsOnceWhenItsCallIsDone) {
  struct Notified {
    explicit Notified(int in) : input(in) {}
    int input;
    int output = -1;
    std::function<void()> then;
  };
  std::promise<void> open;
  std::shared_future<void> gate = open.get_future().share();
  handoff::GroupedCalls<Notified> calls(
      "test-group",
      [&](std::span<Notified* const> group) {
        gate.wait();
        for (Notified* call : group) call->output = call->input * call->input;
      },
      CountFailure);
  Notified call(5);
  handoff::PendingCall ticket;
  std::atomic<int> thens{0};
  bool done_then = false;
  int output_then = 0;
  std::thread::id then_on;
  std::promise<void> heard;
  call.then = [&] {
    done_then = ticket.Done();
    output_then = call.output;
    then_on = std::this_thread::get_id();
    ++thens;
    heard.set_value();
  };
  ticket = calls.Start(call);
  Notified quiet(6);
  handoff::PendingCall quiet_ticket = calls.Start(quiet);
  EXPECT_FALSE(ticket.Done());
  open.set_value();
  heard.get_future().wait();
  EXPECT_TRUE(done_then);
  EXPECT_EQ(output_then, 25);
  EXPECT_NE(then_on, std::this_thread::get_id());
  quiet_ticket.Wait();
  EXPECT_EQ(quiet.output, 36);
  EXPECT_EQ(thens, 1);

  calls.Stop();
  Notified late(7);
  late.then = [&] {
    then_on = std::this_thread::get_id();
    output_then = late.output;
    ++thens;
  };
  handoff::PendingCall late_ticket = calls.Start(late);
  EXPECT_EQ(thens, 2) << "a call started after Stop hears before Start returns";
  EXPECT_EQ(output_then, 49);
  EXPECT_EQ(then_on, std::this_thread::get_id());
}

TEST(GroupedCalls, AfterStopACallRunsAloneOnItsCallersThread) {
  Runner runner(Open());
  auto calls = GroupedSquares(runner);
  Square before(3);
  calls.Run(before);
  calls.Stop();
  Square after(4);
  calls.Run(after);
  EXPECT_EQ(after.output, 16);
  EXPECT_EQ(after.ran_on, std::this_thread::get_id());
  Square started(5);
  handoff::PendingCall ticket = calls.Start(started);
  EXPECT_EQ(started.output, 25) << "a call started after Stop has run before Start returns";
  EXPECT_EQ(started.ran_on, std::this_thread::get_id());
  EXPECT_NE(before.ran_on, std::this_thread::get_id());
  Square posted(6);
  calls.Post(posted);
  EXPECT_EQ(posted.output, 36) << "a call posted after Stop has run before Post returns";
}

TEST(GroupedCalls, ManyThreadsEveryCallRunsOnceWithItsOwnOutcome) {
  Runner runner(Open());
  constexpr int kThreads = 8, kEach = 300;
  {
    auto calls = GroupedSquares(runner);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i) {
          Square square(t * kEach + i);
          calls.Run(square);
          ASSERT_EQ(square.output, square.input * square.input);
        }
      });
    }
    for (auto& thread : threads) thread.join();
  }
  std::multiset<int> seen;
  for (const auto& group : runner.groups) seen.insert(group.begin(), group.end());
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kEach));
  EXPECT_EQ(std::set<int>(seen.begin(), seen.end()).size(), seen.size()) << "a call ran twice";
}

}  // namespace
