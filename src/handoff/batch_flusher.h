// One thread that writes out, in batches, what many threads hand it: the process log's lines
// (qvlogger/line_writer.h), the stored response records (qvmongo/response_writer.h) and the grouped store calls
// (grouped_calls.h).
//
// Callers add to the pending batch under a lock; the thread takes the whole batch once it is `flush_at` large or
// its oldest part has waited `max_delay`, and flushes it without the lock, so adding never waits for the I/O.
// Batches are flushed one after the other, in the order they were added. Stop flushes everything pending and
// ends the thread; from then on every add is refused, so a caller does its own write and order is kept.
// With flush_at 1 and no delay the thread takes what waits the moment it is free: parts pile up only while a
// flush runs, so batches grow with the load and a lone part waits for nothing but the hand-off.
//
// `Batch` is a container with empty(), size() (its weight: items, bytes), clear() and swap by std::swap.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "handoff/thread_name.h"

namespace handoff {

template <typename Batch>
class BatchFlusher {
 public:
  struct Limits {
    size_t flush_at = 1;                                      // a batch this large is flushed at once
    std::chrono::microseconds max_delay{2000};                // the longest a pending part waits
    size_t max_pending = std::numeric_limits<size_t>::max();  // adds beyond this wait, or are refused
    const char* thread_name = "qv-flush";                     // the flusher thread's name (15 bytes at most)
  };
  // Runs on the flusher's thread, one batch at a time; what it throws is its own business (it must not).
  using Flush = std::function<void(Batch&)>;

  BatchFlusher(Limits limits, Flush flush) : limits_(limits), flush_(std::move(flush)), thread_([this] { Run(); }) {}
  ~BatchFlusher() { Stop(); }
  BatchFlusher(const BatchFlusher&) = delete;
  BatchFlusher& operator=(const BatchFlusher&) = delete;

  // Runs `add(batch)` under the lock unless the pending batch has reached max_pending or the flusher has
  // stopped. False when refused; `add` has not run then.
  template <typename Fill>
  bool TryAdd(Fill&& add) {
    std::unique_lock lock(mutex_);
    if (stopped_ || pending_.size() >= limits_.max_pending) return false;
    AddLocked(add);
    return true;
  }

  // As TryAdd, but waits for room instead of being refused when the batch is full. False only once stopped.
  template <typename Fill>
  bool Add(Fill&& add) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [this] { return stopped_ || pending_.size() < limits_.max_pending; });
    if (stopped_) return false;
    AddLocked(add);
    return true;
  }

  // As TryAdd without the max_pending bound, for parts admitted once already (records handed back for another
  // try): they never wait for room, so whoever hands them back never waits on the flusher. False once stopped.
  template <typename Fill>
  bool AddAgain(Fill&& add) {
    std::unique_lock lock(mutex_);
    if (stopped_) return false;
    AddLocked(add);
    return true;
  }

  // Flushes everything added so far and ends the thread. Safe to call more than once and from several threads.
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_one();
    std::lock_guard join(join_mutex_);
    if (thread_.joinable()) thread_.join();
  }

 private:
  template <typename Fill>
  void AddLocked(Fill& add) {
    const bool first = pending_.empty();
    if (first) oldest_ = std::chrono::steady_clock::now();
    add(pending_);
    if (first || pending_.size() >= limits_.flush_at) ready_.notify_one();
  }

  void Run() {
    NameThisThread(limits_.thread_name);
    Batch batch;
    std::unique_lock lock(mutex_);
    for (;;) {
      ready_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
      if (pending_.empty()) break;  // stopping, and nothing is left
      ready_.wait_until(lock, oldest_ + limits_.max_delay,
                        [this] { return stopping_ || pending_.size() >= limits_.flush_at; });
      using std::swap;
      swap(batch, pending_);
      lock.unlock();
      room_.notify_all();
      flush_(batch);
      batch.clear();
      lock.lock();
    }
    stopped_ = true;
    lock.unlock();
    room_.notify_all();
  }

  const Limits limits_;
  const Flush flush_;
  std::mutex mutex_;
  std::condition_variable ready_;  // the thread waits here for work
  std::condition_variable room_;   // Add waits here for room
  Batch pending_;
  std::chrono::steady_clock::time_point oldest_;  // when the first part of pending_ came
  bool stopping_ = false;
  bool stopped_ = false;  // the thread has flushed its last batch
  std::mutex join_mutex_;
  std::thread thread_;  // last: starts once everything above is ready
};

}  // namespace handoff
