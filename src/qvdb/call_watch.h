// Holds a call on a connection's socket to a time limit of any length. The client library's own limits are whole
// seconds and restart with every read, so they cannot bound a call to a fraction of a second.
//
//   CallWatch watch(socket, limit);
//   ... blocking calls on the socket ...
//   if (watch.TimedOut()) ...  // the socket was cut: whatever the calls returned, the connection is unusable
//
// Once the limit has passed, the watch cuts the socket (shutdown): the blocked read or write ends at once with a
// lost connection, so the call fails as one whose server went away. One thread, started with the first watch,
// serves every watch of the process; it wakes at the earliest deadline, and at most every 100 ms when there is
// none, so that opening a watch with a limit of at least that long never has to wake it. Opening and closing a
// watch take a mutex for a few pointer writes. The socket must stay open while its watch lives.
#pragma once

#include <atomic>
#include <chrono>

namespace qvdb {

class CallWatch {
 public:
  using Clock = std::chrono::steady_clock;

  CallWatch(int socket, std::chrono::milliseconds limit);
  ~CallWatch();
  CallWatch(const CallWatch&) = delete;
  CallWatch& operator=(const CallWatch&) = delete;

  // Whether the limit passed and the socket was cut.
  bool TimedOut() const { return timed_out_.load(std::memory_order_acquire); }

 private:
  friend class Watchdog;

  const int socket_;
  const Clock::time_point deadline_;
  std::atomic<bool> timed_out_{false};
  CallWatch* previous_ = nullptr;  // the watchdog's list, under its mutex
  CallWatch* next_ = nullptr;
};

}  // namespace qvdb
