// Jobs for the worker pool that arrive in bursts from one thread (a store thread finishing a group of records,
// each record the rest of one request): they wait in one queue and go to the pool in bunches, so that a burst
// wakes a worker per bunch instead of one per job. The first job into an empty queue posts a drainer; a drainer
// takes up to `bunch` jobs, posts the next drainer first when more wait (another worker takes those meanwhile)
// and runs its own in order. Jobs are taken in the order they came, `bunch` at a time by one worker.
//
// Safe from any thread. Jobs pushed before the pool's join run before it returns; the queue must outlive the
// pool's last job.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace boost::asio {
class thread_pool;
}

namespace server {

class BunchedPosts {
 public:
  BunchedPosts(boost::asio::thread_pool& pool, size_t bunch) : pool_(pool), bunch_(bunch ? bunch : 1) {}
  BunchedPosts(const BunchedPosts&) = delete;
  BunchedPosts& operator=(const BunchedPosts&) = delete;

  void Push(std::function<void()> job);

 private:
  void Drain();

  boost::asio::thread_pool& pool_;
  const size_t bunch_;
  std::mutex mutex_;
  std::deque<std::function<void()>> jobs_;
  bool drainer_queued_ = false;  // a drainer is on the pool and has not taken its bunch yet
};

}  // namespace server
