// Fail fast while a store is down: the one back-off that the MySQL, Redis and MongoDB clients share.
//
//   StoreBackoff backoff_(pause, [this] { return Probe(); });  // a member declared after what Probe uses
//   if (!backoff_.Admit()) return Error("... not asked: the server could not be reached a moment ago");
//   if (!RunTheCall()) backoff_.Failed();                      // only when the store could not be reached
//
// After a call fails to reach its store (connection refused or lost, a time limit), every call refuses at once
// until the store answers again. No call is let through to find out: the store's probe (a fresh connection and
// a cheap command, within the store's own time limits) runs on the prober's thread (store_prober.h) `pause`
// after the failure, and again after each failed probe with the pause doubled, up to four times `pause`. The
// first probe the store answers ends the back-off, and calls go to the store again. A pause of zero turns the
// back-off off.
//
// Only failures to reach the store count: an answer that says "no" (a missing key, a refused statement) is the
// store working. A failure while backing off (a call that was already waiting when the store stalled) changes
// nothing. A thread in a RefuseStoreCalls scope (refuse_store_calls.h) is refused as well, without any of that. Admit
// is a thread-local and an atomic load; every method is safe from any number of threads. The owner stops probing
// (StopProbing, or the destructor) before anything the probe uses goes.
//
// Work held back while the store did not answer (records kept for another try) learns when it answers again
// from the count of ended back-offs (Look) and from the owner's WhenAnswering call.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

#include "qvextrafunc/refuse_store_calls.h"
#include "qvextrafunc/store_prober.h"

namespace qvextrafunc {

class StoreBackoff {
 public:
  using Clock = StoreProber::Clock;
  // Tries the store once, within its own time limits; true when it answered. Never called on a caller's thread.
  using Probe = std::function<bool()>;

  StoreBackoff(std::chrono::milliseconds pause, Probe probe, StoreProber& prober = StoreProber::Shared())
      : pause_(pause), longest_pause_(4 * pause_), probe_(std::move(probe)), prober_(prober) {}
  ~StoreBackoff() { StopProbing(); }
  StoreBackoff(const StoreBackoff&) = delete;
  StoreBackoff& operator=(const StoreBackoff&) = delete;

  // Whether a call may go to the store now: false from a failure until a probe reaches the store, and on a
  // thread that must not wait for one.
  bool Admit() const { return !RefuseStoreCalls::RefuseHere() && !BackingOff(); }
  bool BackingOff() const { return backing_off_.load(std::memory_order_relaxed); }

  // Whether it backs off, and how many back-offs a probe has ended so far (the store answered again). The count
  // goes up before calls are admitted again, and Look reads the two in the opposite order, so a back-off that
  // ends around a Look shows in one or the other: `backing_off` still true, or a higher count.
  struct Seen {
    bool backing_off = false;
    uint64_t answered_again = 0;
  };
  Seen Look() const {
    Seen seen;
    seen.backing_off = backing_off_.load();
    seen.answered_again = answered_again_.load();
    return seen;
  }

  // Runs `answered` on the prober's thread each time a probe ends the back-off, once calls are admitted again.
  // Set by the owner before the back-off is used; what it throws is ignored.
  void WhenAnswering(std::function<void()> answered) { answered_ = std::move(answered); }

  // A call could not reach the store: calls refuse from now on, and the first probe runs `pause` from `now`.
  void Failed() { Failed(Clock::now()); }
  void Failed(Clock::time_point now);

  // No probe runs after this returns (one running is waited for); the back-off, if any, stays as it is.
  void StopProbing() { prober_.Cancel(*this); }

 private:
  friend class StoreProber;

  const Clock::duration pause_;
  const Clock::duration longest_pause_;
  const Probe probe_;
  StoreProber& prober_;
  std::function<void()> answered_;
  std::atomic<bool> backing_off_{false};
  std::atomic<uint64_t> answered_again_{0};
};

}  // namespace qvextrafunc
