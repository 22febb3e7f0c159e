/*
 * Keeps one process-wide 64-bit Mersenne Twister, built on first use from operating-system entropy
 * and guarded by a mutex. Tokens and bounded numbers are drawn from it, and each draw holds the
 * lock throughout.
 */
#include "qvextrafunc/random.h"

#include <sys/random.h>

#include <array>
#include <limits>
#include <mutex>
#include <random>

namespace qvextrafunc {
namespace {

class SharedGenerator {
 public:
  SharedGenerator() {
    std::array<std::uint32_t, 8> entropy{};
    // A failed or short getrandom read refills all eight words from std::random_device.
    if (getrandom(entropy.data(), sizeof entropy, 0) != static_cast<ssize_t>(sizeof entropy)) {
      // No getrandom (very old kernel): the C++ library's own source of the operating system's entropy.
      std::random_device device;
      for (auto& word : entropy) word = device();
    }
    // seed_seq spreads the eight words over the engine's whole state.
    std::seed_seq seed(entropy.begin(), entropy.end());
    engine_.seed(seed);
  }

  // Runs `draw` on the engine with the lock held.
  template <typename Draw>
  auto With(Draw draw) {
    std::lock_guard<std::mutex> lock(mutex_);
    return draw(engine_);
  }

 private:
  std::mutex mutex_;
  std::mt19937_64 engine_;
};

SharedGenerator& Generator() {
  // A function-local static is built exactly once, even with concurrent first callers.
  static SharedGenerator generator;
  return generator;
}

}  // namespace

std::string RandToken(int64_t n) {
  if (n < 1) return std::string();
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token(static_cast<size_t>(n) * 2, '0');
  Generator().With([&](std::mt19937_64& engine) {
    std::uint64_t word = 0;
    for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
      // Each engine output supplies eight bytes, lowest first: n = 3 uses one output, n = 9 uses
      // two.
      if (i % 8 == 0) word = engine();
      auto byte = static_cast<unsigned>(word & 0xff);
      word >>= 8;
      token[2 * i] = kHex[byte >> 4];
      token[2 * i + 1] = kHex[byte & 0xf];
    }
  });
  return token;
}

int64_t RandNumber(int64_t n) {
  if (n < 1) return 0;
  int64_t bound = std::numeric_limits<int64_t>::max();  // exclusive
  if (n < 19) {
    bound = 1;
    // For example, n = 3 gives a bound of 1000 and draws 0 to 999; from n = 19 on, 10^n would not
    // fit in int64_t.
    for (int64_t i = 0; i < n; ++i) bound *= 10;
  }
  std::uniform_int_distribution<int64_t> distribution(0, bound - 1);
  return Generator().With([&](std::mt19937_64& engine) { return distribution(engine); });
}

}  // namespace qvextrafunc
