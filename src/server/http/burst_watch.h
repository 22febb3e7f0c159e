// Watches a count that rises and falls (connections open, requests in progress) for the end of a burst: once it
// has fallen to an eighth of a peak of at least `burst`, `ended` runs and the count starts a new peak. A small
// load coming and going never counts as a burst. Lock-free; safe from any number of threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>

namespace server {

class BurstWatch {
 public:
  // `ended` may run on any thread that reports a fall: one that must not block posts the work elsewhere.
  BurstWatch(size_t burst, std::function<void()> ended) : burst_(burst), ended_(std::move(ended)) {}

  // The count has just risen to `now`.
  void Rose(size_t now) {
    size_t peak = peak_.load(std::memory_order_relaxed);
    while (now > peak && !peak_.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
  }

  // The count has just fallen to `now`.
  void Fell(size_t now) {
    size_t peak = peak_.load(std::memory_order_relaxed);
    if (peak < burst_ || now > peak / 8) return;
    // One thread wins the end of this peak; the next burst starts counting from here.
    if (peak_.compare_exchange_strong(peak, now, std::memory_order_relaxed) && ended_) ended_();
  }

 private:
  const size_t burst_;
  std::function<void()> ended_;
  std::atomic<size_t> peak_{0};  // highest count since the last burst ended
};

}  // namespace server
