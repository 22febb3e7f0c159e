#include "qvextrafunc/store_backoff.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "qvextrafunc/store_prober.h"

namespace {

using namespace std::chrono_literals;
using qvextrafunc::StoreBackoff;
using qvextrafunc::StoreProber;
using Clock = StoreBackoff::Clock;

// A store whose probe answers as the test says, and counts how often it was asked.
struct FakeStore {
  std::atomic<bool> up{false};
  std::atomic<int> probes{0};
  bool Probe() {
    ++probes;
    return up.load();
  }
};

// One store's life as its clients see it, step by step on a driven clock: no call is ever let through while
// the store is backing off; the probes run on the prober, `pause` after the failure and then with the pause
// doubled up to four times, and the first one answered reopens the store, counts it and tells the owner, once
// calls are admitted again.
TEST(StoreBackoffTest, RefusesEveryCallUntilABackgroundProbeReachesTheStore) {
  StoreProber prober(StoreProber::Mode::kDriven);
  FakeStore store;
  StoreBackoff backoff(
      500ms, [&] { return store.Probe(); }, prober);
  std::vector<bool> told;  // whether calls were admitted when the owner was told
  backoff.WhenAnswering([&] { told.push_back(backoff.Admit()); });
  const Clock::time_point t0{};
  struct Step {
    const char* what;
    Clock::duration at;
    enum { kAdmit, kFail, kProbe } event;
    bool expected;  // kAdmit: admitted; kProbe: a probe ran
  } steps[] = {
      {"healthy: every call goes", 0ms, Step::kAdmit, true},
      {"healthy: nothing to probe", 0ms, Step::kProbe, false},
      {"a call times out", 1000ms, Step::kFail, false},
      {"refused at once", 1000ms, Step::kAdmit, false},
      {"a call already waiting fails too: nothing changes", 1200ms, Step::kFail, false},
      {"no probe before the pause is over", 1499ms, Step::kProbe, false},
      {"pause over: still refused, no call probes", 1500ms, Step::kAdmit, false},
      {"the prober probes, it fails", 1500ms, Step::kProbe, true},
      {"refused", 1501ms, Step::kAdmit, false},
      {"the pause doubled", 2499ms, Step::kProbe, false},
      {"next probe fails", 2500ms, Step::kProbe, true},
      {"doubled again", 4499ms, Step::kProbe, false},
      {"next probe fails", 4500ms, Step::kProbe, true},
      {"the pause stays at four times the first", 6499ms, Step::kProbe, false},
      {"next probe fails", 6500ms, Step::kProbe, true},
      {"refused all along", 8000ms, Step::kAdmit, false},
  };
  for (const Step& step : steps) {
    switch (step.event) {
      case Step::kAdmit:
        EXPECT_EQ(backoff.Admit(), step.expected) << step.what << " at " << step.at.count();
        break;
      case Step::kFail:
        backoff.Failed(t0 + step.at);
        EXPECT_TRUE(backoff.BackingOff()) << step.what;
        break;
      case Step::kProbe:
        EXPECT_EQ(prober.RunDue(t0 + step.at), step.expected ? 1 : 0) << step.what << " at " << step.at.count();
        break;
    }
  }
  EXPECT_EQ(store.probes.load(), 4);
  EXPECT_TRUE(told.empty()) << "failed probes tell nothing";
  EXPECT_TRUE(backoff.Look().backing_off);
  EXPECT_EQ(backoff.Look().answered_again, 0u);

  store.up = true;
  EXPECT_EQ(prober.RunDue(t0 + 8500ms), 1) << "the store is back: the probe reaches it";
  EXPECT_TRUE(backoff.Admit()) << "every call goes again";
  EXPECT_EQ(told, std::vector<bool>{true});
  EXPECT_FALSE(backoff.Look().backing_off);
  EXPECT_EQ(backoff.Look().answered_again, 1u);
  EXPECT_EQ(prober.RunDue(t0 + 60s), 0) << "and nothing is probed any more";

  backoff.Failed(t0 + 10s);
  EXPECT_FALSE(backoff.Admit());
  EXPECT_EQ(prober.RunDue(t0 + 10s + 499ms), 0) << "a new failure starts from the first pause";
  EXPECT_EQ(prober.RunDue(t0 + 10s + 500ms), 1);
  EXPECT_TRUE(backoff.Admit());
  EXPECT_EQ(told, (std::vector<bool>{true, true}));
  EXPECT_EQ(backoff.Look().answered_again, 2u);
}

TEST(StoreBackoffTest, AZeroPauseNeverBacksOff) {
  StoreProber prober(StoreProber::Mode::kDriven);
  FakeStore store;
  StoreBackoff backoff(
      0ms, [&] { return store.Probe(); }, prober);
  backoff.Failed(Clock::time_point{});
  EXPECT_TRUE(backoff.Admit());
  EXPECT_EQ(prober.RunDue(Clock::time_point{} + 1h), 0);
}

// A thread that must not wait for a store is refused without backing off: the others go on, and so does it once
// its scope has closed.
TEST(StoreBackoffTest, AThreadThatMustNotWaitIsRefusedAndNothingElseChanges) {
  StoreProber prober(StoreProber::Mode::kDriven);
  FakeStore store;
  StoreBackoff backoff(
      1s, [&] { return store.Probe(); }, prober);
  {
    qvextrafunc::RefuseStoreCalls refusing;
    EXPECT_FALSE(refusing.Refused());
    EXPECT_FALSE(backoff.Admit());
    EXPECT_TRUE(refusing.Refused());
    EXPECT_TRUE(qvextrafunc::RefuseStoreCalls::RefusedHere());
    bool other_admitted = false;
    std::thread([&] { other_admitted = backoff.Admit(); }).join();
    EXPECT_TRUE(other_admitted);
  }
  EXPECT_FALSE(qvextrafunc::RefuseStoreCalls::RefusedHere());
  EXPECT_TRUE(backoff.Admit());
  EXPECT_EQ(prober.RunDue(Clock::time_point{} + 1h), 0) << "no probe was asked for";
}

TEST(StoreBackoffTest, AProbeThatThrowsHasNotReachedTheStore) {
  StoreProber prober(StoreProber::Mode::kDriven);
  StoreBackoff backoff(
      100ms, []() -> bool { throw std::runtime_error("no"); }, prober);
  backoff.Failed(Clock::time_point{});
  EXPECT_EQ(prober.RunDue(Clock::time_point{} + 100ms), 1);
  EXPECT_FALSE(backoff.Admit());
  EXPECT_EQ(prober.RunDue(Clock::time_point{} + 300ms), 1) << "and is tried again after the doubled pause";
}

TEST(StoreBackoffTest, ManyThreadsFailingAtOnceStartOneBackoffWithOneProbe) {
  StoreProber prober(StoreProber::Mode::kDriven);
  FakeStore store;
  StoreBackoff backoff(
      1h, [&] { return store.Probe(); }, prober);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      for (int j = 0; j < 1000; ++j) backoff.Failed(Clock::time_point{});
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(prober.RunDue(Clock::time_point{} + 1h), 1);
  EXPECT_EQ(store.probes.load(), 1);
}

// At the orderly stop nothing is left that could end a back-off: the back-offs end, and later failures start none.
TEST(StoreBackoffTest, AStoppedProberLeavesNoStoreRefused) {
  StoreProber prober(StoreProber::Mode::kDriven);
  FakeStore store;
  StoreBackoff backoff(
      100ms, [&] { return store.Probe(); }, prober);
  backoff.Failed(Clock::time_point{});
  ASSERT_FALSE(backoff.Admit());
  prober.Stop();
  EXPECT_TRUE(backoff.Admit());
  backoff.Failed(Clock::time_point{});
  EXPECT_TRUE(backoff.Admit());
  EXPECT_EQ(store.probes.load(), 0);
}

TEST(StoreBackoffTest, NoProbeRunsOnceItsOwnerStoppedProbing) {
  StoreProber prober(StoreProber::Mode::kDriven);
  FakeStore store;
  StoreBackoff backoff(
      100ms, [&] { return store.Probe(); }, prober);
  backoff.Failed(Clock::time_point{});
  backoff.StopProbing();
  EXPECT_EQ(prober.RunDue(Clock::time_point{} + 1h), 0);
  EXPECT_EQ(store.probes.load(), 0);
}

// The prober's own thread: the probe runs there, never on the caller's thread, and reopens the store; destroying
// the back-off waits for a probe that is running.
TEST(StoreBackoffTest, TheProberThreadProbesAndReopensTheStore) {
  StoreProber prober;
  FakeStore store;
  std::atomic<bool> probed_elsewhere{false};
  const std::thread::id caller = std::this_thread::get_id();
  {
    StoreBackoff backoff(
        10ms,
        [&] {
          probed_elsewhere = std::this_thread::get_id() != caller;
          return store.Probe();
        },
        prober);
    backoff.Failed();
    const Clock::time_point start = Clock::now();
    while (store.probes.load() < 2 && Clock::now() - start < 10s) std::this_thread::sleep_for(1ms);
    EXPECT_GE(store.probes.load(), 2) << "probes go on while the store is down";
    EXPECT_FALSE(backoff.Admit());
    store.up = true;
    while (!backoff.Admit() && Clock::now() - start < 10s) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(backoff.Admit()) << "the prober found the store back";
    EXPECT_TRUE(probed_elsewhere.load());

    store.up = false;
    backoff.Failed();  // a probe may be running when the back-off goes: its destructor waits for it
  }
  prober.Stop();
}

}  // namespace
