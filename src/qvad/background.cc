/*
 * A fixed pool of at least one thread drains a bounded deque under one mutex. Post queues a task
 * while the queue is below max_queued_ and not stopping; otherwise it runs the task on the caller.
 */
#include "qvad/background.h"

#include <algorithm>
#include <memory>

#include "handoff/thread_name.h"
#include "qvlogger/recovered_failure.h"

namespace qvad {

BackgroundExecutor::BackgroundExecutor(unsigned threads, size_t max_queued) : max_queued_(max_queued) {
  for (unsigned i = 0; i < std::max(1u, threads); ++i) {
    threads_.emplace_back([this, i] {
      handoff::NameThisThread("qv-after-", i);
      Worker();
    });
  }
}

BackgroundExecutor::~BackgroundExecutor() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (auto& t : threads_) t.join();
}

void BackgroundExecutor::RunGuarded(const std::function<void()>& task) {
  try {
    task();
  } catch (...) {
    qvlogger::LogCurrentFailure();
  }
}

void BackgroundExecutor::Post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (queue_.size() < max_queued_ && !stopping_) {
      queue_.push_back(std::move(task));
      ready_.notify_one();
      return;
    }
  }
  // Runs after the lock is released, so a slow task keeps no other poster or worker waiting.
  RunGuarded(task);
}

void BackgroundExecutor::Worker() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Once stopping_ is set, a worker still takes queued tasks and returns only when the queue
      // is empty, so the destructor drains the backlog before joining.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    RunGuarded(task);
  }
}

}  // namespace qvad
