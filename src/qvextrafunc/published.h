// A value published rarely (at start-up, or when tests and benchmarks set things up anew) and read on every
// call by any number of threads: the stores' connection pools.
//
//   static qvextrafunc::Published<Pool> current;
//   current.Publish(std::make_shared<Pool>(settings));   // start-up; a later Publish replaces the value
//   const std::shared_ptr<Pool>& pool = current.Read();  // every call; null until the first Publish
//
// Read takes no lock and touches no shared reference count once the thread has seen the value: each thread
// keeps its own copy of the shared_ptr with the number of the publication it came from, and copies it anew
// (under the lock) only when a Publish has changed that number since. Publication numbers are unique in the
// process, so one copy per thread serves every Published<T> of the same T (instances read in turn on one
// thread copy in turn: correct, only slower).
//
// The reference Read returns stays valid until this thread's next Read of a Published<T> of the same T: hold
// it only for the call at hand, and copy the shared_ptr to keep the value longer or across code that may read
// it again. A replaced value stays alive while any thread's copy or a copy made from it holds it: a call that
// read it before the Publish finishes on it safely, and it is destroyed once the last such thread reads again
// (or ends) and the last copy is gone.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

namespace qvextrafunc {

// The next publication number of the process: 1, 2, ... (0 stands for "nothing published").
inline uint64_t NextPublicationNumber() {
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

template <typename T>
class Published {
 public:
  Published() = default;
  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;

  // Makes `value` the one every later Read returns (on each thread from its next Read on).
  void Publish(std::shared_ptr<T> value) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      value_.swap(value);
      number_.store(NextPublicationNumber(), std::memory_order_release);
    }
    // `value` now holds the replaced one: released here, outside the lock, in case it was the last holder and
    // its destructor takes its time (a pool closing its connections).
  }

  // The value of the latest Publish this thread has seen; null before the first.
  const std::shared_ptr<T>& Read() const {
    ThreadCopy& copy = Copy();
    if (copy.number == number_.load(std::memory_order_acquire)) return copy.value;
    std::shared_ptr<T> replaced;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      replaced = std::exchange(copy.value, value_);
      copy.number = number_.load(std::memory_order_relaxed);
    }
    return copy.value;
  }

 private:
  struct ThreadCopy {
    uint64_t number = 0;
    std::shared_ptr<T> value;
  };

  static ThreadCopy& Copy() {
    thread_local ThreadCopy copy;
    return copy;
  }

  mutable std::mutex mutex_;
  std::shared_ptr<T> value_;         // guarded by mutex_
  std::atomic<uint64_t> number_{0};  // the publication of value_; written under mutex_
};

}  // namespace qvextrafunc
