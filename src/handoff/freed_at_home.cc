#include "handoff/freed_at_home.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace handoff {

using Objects = std::vector<std::unique_ptr<FreedAtHome>>;

// What came back to one thread. Other threads add under the lock; the thread itself takes the lot at once and
// frees it outside the lock, so neither side holds it for more than a swap.
class FreedAtHome::Home {
 public:
  // Keeps `object` for the home thread; false, with `object` untouched, once that thread has ended.
  bool Take(std::unique_ptr<FreedAtHome>& object) {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    returned_.push_back(std::move(object));
    waiting_.store(true, std::memory_order_relaxed);
    return true;
  }

  // On the home thread: frees what came back. A look at the flag alone when nothing did; one missed just now is
  // freed next time.
  void FreeReturned() {
    if (!waiting_.load(std::memory_order_relaxed)) return;
    Objects freeing = std::move(spare_);  // the vector the last round freed, kept for its room
    {
      std::lock_guard lock(mutex_);
      freeing.swap(returned_);
      waiting_.store(false, std::memory_order_relaxed);
    }
    freeing.clear();  // destructors may make FreedAtHome objects, and so come back here: spare_ is empty then
    spare_ = std::move(freeing);
  }

  // The home thread ends: frees what came back, and from now on Take refuses.
  void Close() {
    Objects rest;
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      rest.swap(returned_);
    }
  }

  bool IsThisThread() const { return thread_ == std::this_thread::get_id(); }

 private:
  const std::thread::id thread_ = std::this_thread::get_id();
  std::mutex mutex_;
  Objects returned_;                  // guarded by mutex_
  bool closed_ = false;               // guarded by mutex_
  std::atomic<bool> waiting_{false};  // returned_ may hold something
  Objects spare_;                     // home thread only
};

namespace {

// This thread's home, closed as the thread ends.
struct ThreadHome {
  ~ThreadHome() { home->Close(); }
  const std::shared_ptr<FreedAtHome::Home> home = std::make_shared<FreedAtHome::Home>();
};

}  // namespace

FreedAtHome::FreedAtHome() {
  thread_local ThreadHome here;
  here.home->FreeReturned();
  home_ = here.home;
}

FreedAtHome::~FreedAtHome() = default;

void FreedAtHome::Free(std::unique_ptr<FreedAtHome> object) {
  if (!object) return;
  // Held here, not through the object: once taken, the home thread may free the object at any moment.
  const std::shared_ptr<Home> home = object->home_;
  if (home->IsThisThread()) return;  // freed here, on leaving
  home->Take(object);                // refused once its thread has ended: freed here too
}

}  // namespace handoff
