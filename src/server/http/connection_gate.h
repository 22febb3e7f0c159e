// Counts the open connections of the whole server against their cap, and hands what a burst of them left in
// the allocator back to the system once most have gone. Shared by every I/O thread; lock-free.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>

#include "server/http/burst_watch.h"

namespace server {

class ConnectionGate {
 public:
  // `cap`: most connections open at once. `release_memory` runs when the count has fallen to an eighth of a
  // peak of at least `burst` connections; the count then starts a new peak.
  ConnectionGate(size_t cap, size_t burst, std::function<void()> release_memory);

  // Takes a place for a new connection; false when the server is full (the caller closes the connection).
  bool TryEnter();
  // Gives the place back. May run `release_memory` on the calling thread: callers that must not block post
  // the work elsewhere from inside it.
  void Leave();

  size_t open() const { return open_.load(std::memory_order_relaxed); }

 private:
  const size_t cap_;
  BurstWatch burst_;  // releases memory
  std::atomic<size_t> open_{0};
};

// The largest cap the process's descriptor limit leaves room for, after raising the soft limit towards the
// hard one: connections beyond it would fail to accept and lock everyone out instead of being turned away.
size_t FitConnectionCap(size_t wanted);

// Returns freed heap memory to the system (glibc's malloc_trim).
void ReleaseFreeHeapMemory();

}  // namespace server
