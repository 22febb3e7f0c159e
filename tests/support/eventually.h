// Waiting for something another thread does in its own time, without a tight timing assumption.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace testing_support {

// Whether `done` holds within 20 seconds (ample on a loaded 2-core machine), tried every 10 ms.
inline bool Eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

}  // namespace testing_support
