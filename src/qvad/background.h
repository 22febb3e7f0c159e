// Work that follows an answer but could not be handed on at once: the after-answer work whose store queue is
// full waits here for room (after_answer.h). A fixed set of threads drains a bounded queue; when the queue is
// full the caller runs the work itself, so nothing is ever dropped and a backlog slows bidding down instead of
// growing without end.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qvad {

class BackgroundExecutor {
 public:
  BackgroundExecutor(unsigned threads, size_t max_queued);
  // Runs what is queued, then stops. Whatever the queued work uses must outlive the executor: the owner
  // declares it after those parts, so it is drained before they go.
  ~BackgroundExecutor();
  BackgroundExecutor(const BackgroundExecutor&) = delete;
  BackgroundExecutor& operator=(const BackgroundExecutor&) = delete;

  // Queues `task`, or runs it at once on the calling thread when the queue is full. A task's exception is
  // caught and logged.
  void Post(std::function<void()> task);

 private:
  void Worker();
  static void RunGuarded(const std::function<void()>& task);

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  size_t max_queued_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace qvad
