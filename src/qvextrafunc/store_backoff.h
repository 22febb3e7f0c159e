// Fail fast while a store is down: the one back-off that the MySQL, Redis and MongoDB clients share.
//
//   if (!backoff.Admit()) return Error("... not asked: backing off after a failure");
//   bool reached = RunTheCall();                  // within the store's own time limit
//   reached ? backoff.Succeeded() : backoff.Failed();
//
// After a call fails to reach its store (connection refused or lost, a time limit), every call refuses at once
// for `pause`, instead of each one waiting the store's time limit again. When the pause has passed, one call is
// let through as a probe and the pause starts over; a probe that reaches the store ends the back-off, one that
// fails doubles the pause, up to four times `pause`. So while a store stays down, about one call per second
// (with a pause of 250 ms) pays the time limit and the others none, and the first answer after the store is
// back reopens it to all. A pause of zero turns the back-off off.
//
// Only failures to reach the store count: an answer that says "no" (a missing key, a refused statement) is
// the store working. Cheap on the healthy path (one atomic load); safe from any number of threads. Times are
// the caller's steady clock when given (tests drive it), else std::chrono::steady_clock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace qvextrafunc {

class StoreBackoff {
 public:
  using Clock = std::chrono::steady_clock;

  explicit StoreBackoff(std::chrono::milliseconds pause) : pause_(pause), longest_pause_(4 * pause_) {}
  StoreBackoff(const StoreBackoff&) = delete;
  StoreBackoff& operator=(const StoreBackoff&) = delete;

  // Whether a call may go to the store now: always while it is healthy; during a back-off only the one probe
  // per pause.
  bool Admit() { return Admit(Clock::now()); }
  bool Admit(Clock::time_point now);

  // The call reached the store: the back-off, if any, ends.
  void Succeeded();

  // The call could not reach the store: calls refuse for the pause from now, then one probe goes. A failure
  // after the pause had passed (a probe's) doubles the pause; failures within it (calls that were already
  // waiting when the store stalled) do not.
  void Failed() { Failed(Clock::now()); }
  void Failed(Clock::time_point now);

  // True from a failure until a call reaches the store again.
  bool BackingOff() const { return retry_at_.load(std::memory_order_relaxed) != kHealthy; }

 private:
  static constexpr int64_t kHealthy = INT64_MIN;
  static int64_t Ticks(Clock::time_point t) { return t.time_since_epoch().count(); }

  const Clock::duration pause_;
  const Clock::duration longest_pause_;
  // kHealthy, or when the next probe may go (steady clock ticks).
  std::atomic<int64_t> retry_at_{kHealthy};
  // The pause that the last failure started, and when it failed (steady clock ticks).
  std::atomic<int64_t> current_pause_{0};
  std::atomic<int64_t> failed_at_{0};
};

}  // namespace qvextrafunc
