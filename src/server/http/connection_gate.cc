/*
 * TryEnter and Leave keep the shared count of open connections with atomic operations and report
 * each rise and fall to the BurstWatch, which calls release_memory. FitConnectionCap sizes the cap
 * to the descriptor limit.
 */
#include "server/http/connection_gate.h"

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>

namespace server {

namespace {
// Descriptors kept for everything that is not a client connection: the listening socket, store pools, the
// log, segment and ads.txt files.
constexpr size_t kReservedDescriptors = 256;
}  // namespace

ConnectionGate::ConnectionGate(size_t cap, size_t burst, std::function<void()> release_memory)
    : cap_(cap), burst_(burst, std::move(release_memory)) {}

bool ConnectionGate::TryEnter() {
  size_t now = open_.load(std::memory_order_relaxed);
  do {
    // The compare-exchange retries when another thread changed the count, so the count never
    // exceeds the cap.
    if (now >= cap_) return false;
  } while (!open_.compare_exchange_weak(now, now + 1, std::memory_order_relaxed));
  burst_.Rose(now + 1);
  return true;
}

// fetch_sub returns the count before this leave, so minus one is the count after it.
void ConnectionGate::Leave() { burst_.Fell(open_.fetch_sub(1, std::memory_order_relaxed) - 1); }

size_t FitConnectionCap(size_t wanted) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return wanted;
  const rlim_t needed = static_cast<rlim_t>(wanted + kReservedDescriptors);
  // With wanted 10000, needed is 10256. A soft limit of 1024 under a hard limit of 4096 is raised
  // to 4096 and then re-read, because the raise may fail. That leaves a cap of 3840.
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < needed) {
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? needed : std::min(needed, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
    getrlimit(RLIMIT_NOFILE, &limit);
  }
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= needed) return wanted;
  // A soft limit of 512 or less is halved instead: 300 gives 150.
  return limit.rlim_cur > 2 * kReservedDescriptors ? static_cast<size_t>(limit.rlim_cur) - kReservedDescriptors
                                                   : std::max<size_t>(1, static_cast<size_t>(limit.rlim_cur) / 2);
}

void ReleaseFreeHeapMemory() { malloc_trim(0); }

}  // namespace server
