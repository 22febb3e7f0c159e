/*
 * Push and Drain share the job queue and the drainer flag under one mutex. At most one drainer
 * waits on the pool at a time, and each takes jobs in arrival order.
 */
#include "server/http/bunched_posts.h"

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <utility>
#include <vector>

#include "qvlogger/recovered_failure.h"

namespace server {

void BunchedPosts::Push(std::function<void()> job) {
  bool post_drainer = false;
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    // Only the push that flips the flag from false posts a drainer.
    post_drainer = !std::exchange(drainer_queued_, true);
  }
  if (post_drainer) boost::asio::post(pool_, [this] { Drain(); });
}

void BunchedPosts::Drain() {
  std::vector<std::function<void()>> mine;
  bool more = false;
  {
    std::lock_guard lock(mutex_);
    while (!jobs_.empty() && mine.size() < bunch_) {
      mine.push_back(std::move(jobs_.front()));
      jobs_.pop_front();
    }
    more = !jobs_.empty();
    // Cleared when the queue is empty, so the next Push posts again. Otherwise it stays set for
    // the drainer posted just below.
    drainer_queued_ = more;
  }
  if (more) boost::asio::post(pool_, [this] { Drain(); });
  for (auto& job : mine) {
    try {
      // Jobs run outside the lock, so pushes are not held up. A throwing job is logged, and the
      // rest of the bunch still runs.
      job();
    } catch (...) {
      qvlogger::LogCurrentFailure();
    }
  }
}

}  // namespace server
