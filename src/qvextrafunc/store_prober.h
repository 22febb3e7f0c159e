// The background prober of the stores that are backing off (store_backoff.h): one thread for the whole process,
// started by the first store failure and idle while every store answers.
//
// It runs each back-off's probe when it is due, one probe at a time: a probe that fails is due again after the
// back-off's pause doubled (up to its longest), one that reaches the store ends the back-off. Probes run in turn,
// so while several stores are down, one stalled probe (at most its store's time limits) delays the others.
//
// Stop ends the thread at the process's orderly stop: a running probe is waited for, every back-off still on is
// ended, and a store that fails afterwards is no longer backed off (its calls wait their time limits again, as
// nothing would end a back-off). Tests drive a prober of their own on their own clock (Mode::kDriven, RunDue).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace qvextrafunc {

class StoreBackoff;

class StoreProber {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Mode { kOwnThread, kDriven };

  explicit StoreProber(Mode mode = Mode::kOwnThread) : mode_(mode) {}
  ~StoreProber() { Stop(); }
  StoreProber(const StoreProber&) = delete;
  StoreProber& operator=(const StoreProber&) = delete;

  // The process's prober, which every store's back-off uses unless given another. Never destroyed.
  static StoreProber& Shared();

  void Stop();

  // Mode::kDriven: runs, on the calling thread, every probe due by `now`, their outcomes dated `now`. Returns
  // how many ran.
  int RunDue(Clock::time_point now);

 private:
  friend class StoreBackoff;

  struct Due {
    StoreBackoff* backoff;
    Clock::time_point at;
    Clock::duration pause;  // the pause that led here; doubled when this probe fails
  };

  // False once stopped: nothing will probe the store.
  bool Schedule(StoreBackoff& backoff, Clock::time_point at);
  // No probe of `backoff` is due or runs once this returns.
  void Cancel(StoreBackoff& backoff);

  void Loop();
  // Runs the earliest probe if it is due by `now`; `lock` is held on entry and exit, not during the probe.
  bool RunOne(std::unique_lock<std::mutex>& lock, Clock::time_point now);

  const Mode mode_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Due> due_;
  const StoreBackoff* running_ = nullptr;  // whose probe runs now
  bool stopped_ = false;
  std::thread thread_;  // Mode::kOwnThread, from the first Schedule
};

}  // namespace qvextrafunc
