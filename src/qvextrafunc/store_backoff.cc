#include "qvextrafunc/store_backoff.h"

namespace qvextrafunc {

bool StoreBackoff::Admit(Clock::time_point now) {
  int64_t retry_at = retry_at_.load(std::memory_order_relaxed);
  if (retry_at == kHealthy) return true;
  if (Ticks(now) < retry_at) return false;
  // The pause is over: the one caller that moves the next probe time on is the probe. Moving it on rather
  // than waiting for the probe's outcome means a probe whose caller never reports cannot stall the store.
  return retry_at_.compare_exchange_strong(retry_at, Ticks(now + pause_), std::memory_order_relaxed);
}

void StoreBackoff::Succeeded() {
  if (retry_at_.load(std::memory_order_relaxed) != kHealthy) retry_at_.store(kHealthy, std::memory_order_relaxed);
}

void StoreBackoff::Failed(Clock::time_point now) {
  if (pause_ <= Clock::duration::zero()) return;
  retry_at_.store(Ticks(now + pause_), std::memory_order_relaxed);
}

}  // namespace qvextrafunc
