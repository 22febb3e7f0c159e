#include "qvad/background.h"

#include <memory>

#include "qvgetad/stage.h"

namespace qvad {

BackgroundExecutor::BackgroundExecutor(unsigned threads, size_t max_queued) : max_queued_(max_queued) {
  for (unsigned i = 0; i < std::max(1u, threads); ++i) threads_.emplace_back([this] { Worker(); });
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
    qvgetad::LogRecoveredFailure(std::source_location::current());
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
  RunGuarded(task);
}

void BackgroundExecutor::Worker() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    RunGuarded(task);
  }
}

namespace {
unsigned g_threads = 0;
size_t g_max_queued = 10'000;
}  // namespace

void ConfigureBackground(unsigned threads, size_t max_queued) {
  g_threads = threads;
  g_max_queued = max_queued;
}

BackgroundExecutor& Background() {
  static BackgroundExecutor executor(g_threads ? g_threads : std::max(2u, std::thread::hardware_concurrency()),
                                     g_max_queued);
  return executor;
}

}  // namespace qvad
