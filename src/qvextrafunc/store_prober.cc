#include "qvextrafunc/store_prober.h"

#include <pthread.h>

#include <algorithm>

#include "qvextrafunc/store_backoff.h"

namespace qvextrafunc {

StoreProber& StoreProber::Shared() {
  // Never destroyed: pools that live until the process exits cancel their probes on it in their destructors.
  static StoreProber* const prober = new StoreProber();
  return *prober;
}

bool StoreProber::Schedule(StoreBackoff& backoff, Clock::time_point at) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopped_) return false;
  due_.push_back({&backoff, at, backoff.pause_});
  if (mode_ == Mode::kOwnThread && !thread_.joinable()) {
    thread_ = std::thread([this] { Loop(); });
    pthread_setname_np(thread_.native_handle(), "store-prober");
  }
  changed_.notify_all();
  return true;
}

void StoreProber::Cancel(StoreBackoff& backoff) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return running_ != &backoff; });
  std::erase_if(due_, [&](const Due& due) { return due.backoff == &backoff; });
}

void StoreProber::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
  }
  changed_.notify_all();
  // No Schedule starts the thread once stopped, so it is read here without the lock.
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Due& due : due_) due.backoff->backing_off_.store(false, std::memory_order_relaxed);
  due_.clear();
}

int StoreProber::RunDue(Clock::time_point now) {
  std::unique_lock<std::mutex> lock(mutex_);
  int ran = 0;
  while (!stopped_ && RunOne(lock, now)) ++ran;
  return ran;
}

void StoreProber::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopped_) {
    try {
      if (RunOne(lock, Clock::now())) continue;
      if (due_.empty()) {
        changed_.wait(lock);
      } else {
        auto earliest =
            std::min_element(due_.begin(), due_.end(), [](const Due& a, const Due& b) { return a.at < b.at; });
        changed_.wait_until(lock, earliest->at);
      }
    } catch (...) {
      // Nothing may end the thread (out of memory at worst): the next round goes on with what is due.
      if (!lock.owns_lock()) lock.lock();
    }
  }
}

bool StoreProber::RunOne(std::unique_lock<std::mutex>& lock, Clock::time_point now) {
  auto earliest = std::min_element(due_.begin(), due_.end(), [](const Due& a, const Due& b) { return a.at < b.at; });
  if (earliest == due_.end() || earliest->at > now) return false;
  const Due due = *earliest;
  due_.erase(earliest);
  running_ = due.backoff;
  lock.unlock();
  bool answered = false;
  try {
    answered = due.backoff->probe_();
  } catch (...) {
    // A probe that throws has not reached its store.
  }
  if (answered) {
    // Counted before calls are admitted again (StoreBackoff::Look); the owner hears of it while `running_` still
    // keeps a Cancel, and so the back-off itself, waiting.
    due.backoff->answered_again_.fetch_add(1);
    due.backoff->backing_off_.store(false);
    try {
      if (due.backoff->answered_) due.backoff->answered_();
    } catch (...) {
      // The store answers either way.
    }
  }
  const Clock::time_point done = mode_ == Mode::kDriven ? now : Clock::now();
  lock.lock();
  running_ = nullptr;
  changed_.notify_all();  // a Cancel waiting for this probe goes on once the lock is released
  if (!answered) {
    const Clock::duration pause = std::min(2 * due.pause, due.backoff->longest_pause_);
    due_.push_back({due.backoff, done + pause, pause});
  }
  return true;
}

}  // namespace qvextrafunc
