/*
 * Runs one shared watchdog thread that keeps every open CallWatch in a doubly linked list under a
 * mutex. A watch adds itself when constructed and removes itself when destroyed. On each pass the
 * thread cuts the socket of each watch past its deadline and sets its flag, then sleeps until the
 * nearest remaining deadline, or for 100 ms at most.
 */
#include "qvdb/call_watch.h"

#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "handoff/thread_name.h"

namespace qvdb {

class Watchdog {
 public:
  // Made once and never destroyed: its thread serves watches until the process ends.
  static Watchdog& Shared() {
    // The object is never freed, so the detached thread can keep using it even while the process
    // exits.
    static Watchdog* const watchdog = new Watchdog();
    return *watchdog;
  }

  void Add(CallWatch& watch) {
    std::lock_guard<std::mutex> lock(mutex_);
    watch.next_ = first_;
    if (first_) first_->previous_ = &watch;
    first_ = &watch;
    // The thread is notified only when the new deadline comes before its planned wake-up; while
    // wake_at_ still holds its minimum, nothing is notified.
    if (watch.deadline_ < wake_at_) woken_.notify_one();
  }

  void Remove(CallWatch& watch) {
    std::lock_guard<std::mutex> lock(mutex_);
    (watch.previous_ ? watch.previous_->next_ : first_) = watch.next_;
    if (watch.next_) watch.next_->previous_ = watch.previous_;
  }

 private:
  static constexpr auto kIdleWake = std::chrono::milliseconds(100);

  Watchdog() {
    std::thread([this] {
      handoff::NameThisThread("qv-mysql-watch");
      Run();
    }).detach();
  }

  [[noreturn]] void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      const CallWatch::Clock::time_point now = CallWatch::Clock::now();
      CallWatch::Clock::time_point next = now + kIdleWake;
      for (CallWatch* watch = first_; watch; watch = watch->next_) {
        // A watch already cut is skipped, so its socket is shut down only once.
        if (watch->TimedOut()) continue;
        if (watch->deadline_ > now) {
          next = std::min(next, watch->deadline_);
        } else {
          // Under the mutex: the watch is still open, so the socket is still the connection's.
          shutdown(watch->socket_, SHUT_RDWR);
          watch->timed_out_.store(true, std::memory_order_release);
        }
      }
      // Records the wake-up time for Add; wait_until releases the mutex while the thread sleeps,
      // so watches can be added and removed meanwhile.
      wake_at_ = next;
      woken_.wait_until(lock, next);
    }
  }

  std::mutex mutex_;
  std::condition_variable woken_;
  CallWatch* first_ = nullptr;
  CallWatch::Clock::time_point wake_at_ = CallWatch::Clock::time_point::min();  // until the thread first waits
};

CallWatch::CallWatch(int socket, std::chrono::milliseconds limit) : socket_(socket), deadline_(Clock::now() + limit) {
  Watchdog::Shared().Add(*this);
}

CallWatch::~CallWatch() { Watchdog::Shared().Remove(*this); }

}  // namespace qvdb
