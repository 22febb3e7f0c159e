// One event that any number of threads wait for, set once by another thread: how the callers of one group of
// calls (grouped_calls.h) learn together that their group has run.
//
// One futex word, so waking a whole group costs the setter one system call (none when nobody sleeps yet) and
// each waiter one: no spinning, no yielding, no mutex to fight over on the way out.
#pragma once

#include <atomic>
#include <cstdint>

namespace handoff {

class Completion {
 public:
  Completion() = default;
  Completion(const Completion&) = delete;
  Completion& operator=(const Completion&) = delete;

  // Returns once Set has run (at once when it has).
  void Wait();
  // Wakes every waiter, present and future. Once only.
  void Set();
  bool IsSet() const { return state_.load(std::memory_order_acquire) == kSet; }

 private:
  static constexpr uint32_t kPending = 0;
  static constexpr uint32_t kWaitedFor = 1;  // pending, and someone sleeps on it
  static constexpr uint32_t kSet = 2;
  std::atomic<uint32_t> state_{kPending};
};

}  // namespace handoff
