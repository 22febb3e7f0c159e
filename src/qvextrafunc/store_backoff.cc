#include "qvextrafunc/store_backoff.h"

namespace qvextrafunc {

void StoreBackoff::Failed(Clock::time_point now) {
  if (pause_ <= Clock::duration::zero()) return;
  // Only the failure that starts the back-off asks for a probe; the prober keeps it going from there.
  if (backing_off_.exchange(true, std::memory_order_relaxed)) return;
  if (!prober_.Schedule(*this, now + pause_)) backing_off_.store(false, std::memory_order_relaxed);
}

}  // namespace qvextrafunc
