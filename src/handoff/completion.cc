#include "handoff/completion.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

namespace handoff {
namespace {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

uint32_t* Word(std::atomic<uint32_t>& state) { return reinterpret_cast<uint32_t*>(&state); }

}  // namespace

void Completion::Wait() {
  uint32_t state = state_.load(std::memory_order_acquire);
  while (state != kSet) {
    if (state == kPending && !state_.compare_exchange_weak(state, kWaitedFor, std::memory_order_acquire)) continue;
    // Sleeps only while the word still says kWaitedFor; a Set in between makes the call return at once.
    syscall(SYS_futex, Word(state_), FUTEX_WAIT_PRIVATE, kWaitedFor, nullptr, nullptr, 0);
    state = state_.load(std::memory_order_acquire);
  }
}

void Completion::Set() {
  if (state_.exchange(kSet, std::memory_order_acq_rel) == kWaitedFor) {
    syscall(SYS_futex, Word(state_), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
  }
}

}  // namespace handoff
