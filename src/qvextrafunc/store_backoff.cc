#include "qvextrafunc/store_backoff.h"

#include <algorithm>

namespace qvextrafunc {

bool StoreBackoff::Admit(Clock::time_point now) {
  int64_t retry_at = retry_at_.load(std::memory_order_relaxed);
  if (retry_at == kHealthy) return true;
  if (Ticks(now) < retry_at) return false;
  // The pause is over: the one caller that moves the next probe time on is the probe. Moving it on rather
  // than waiting for the probe's outcome means a probe whose caller never reports cannot stall the store.
  const int64_t pause = current_pause_.load(std::memory_order_relaxed);
  return retry_at_.compare_exchange_strong(retry_at, Ticks(now) + pause, std::memory_order_relaxed);
}

void StoreBackoff::Succeeded() {
  if (retry_at_.load(std::memory_order_relaxed) != kHealthy) retry_at_.store(kHealthy, std::memory_order_relaxed);
}

void StoreBackoff::Failed(Clock::time_point now) {
  if (pause_ <= Clock::duration::zero()) return;
  int64_t pause = pause_.count();
  if (retry_at_.load(std::memory_order_relaxed) != kHealthy) {
    pause = current_pause_.load(std::memory_order_relaxed);
    // Calls that were already waiting when the store failed fail within the pause; a failure after it had
    // passed is a probe's, and the store is still down.
    if (Ticks(now) >= failed_at_.load(std::memory_order_relaxed) + pause) {
      pause = std::min<int64_t>(2 * pause, longest_pause_.count());
    }
  }
  current_pause_.store(pause, std::memory_order_relaxed);
  failed_at_.store(Ticks(now), std::memory_order_relaxed);
  retry_at_.store(Ticks(now) + pause, std::memory_order_relaxed);
}

}  // namespace qvextrafunc
