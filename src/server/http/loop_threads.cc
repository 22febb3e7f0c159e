#include "server/http/loop_threads.h"

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <system_error>
#include <utility>

#include "handoff/round_end.h"
#include "handoff/thread_name.h"

namespace server {
namespace asio = boost::asio;

LoopThreads::LoopThreads(std::vector<asio::io_context*> loops) {
  slots_.resize(loops.size());
  for (size_t i = 0; i < loops.size(); ++i) slots_[i].loop = loops[i];
}

LoopThreads::~LoopThreads() { Stop(); }

void LoopThreads::Run() {
  // A loop without connections still runs: it waits for the next one.
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> keep_running;
  for (auto& slot : slots_) keep_running.push_back(asio::make_work_guard(*slot.loop));
  std::unique_lock lock(mutex_);
  if (stopped_ || running_) return;
  running_ = true;
  for (size_t i = 0; i < slots_.size(); ++i) slots_[i].thread = std::thread(&LoopThreads::Serve, this, i);
  changed_.wait(lock,
                [this] { return std::all_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.ended; }); });
  // Every loop has ended: its last thread is about to return and nothing starts another.
  std::vector<std::thread> last;
  for (auto& slot : slots_) last.push_back(std::move(slot.thread));
  lock.unlock();
  for (auto& thread : last) thread.join();
}

void LoopThreads::Stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  for (auto& slot : slots_) slot.loop->stop();
  changed_.notify_all();
}

void LoopThreads::MoveToNewThreads() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return moves_pending_ == 0; });
  if (!running_ || stopped_) return;
  for (auto& slot : slots_) {
    slot.moving = true;
    slot.loop->stop();  // its run returns after the handler it is in
  }
  moves_pending_ = slots_.size();
  changed_.wait(lock, [this] { return moves_pending_ == 0; });
}

void LoopThreads::Serve(size_t index) {
  handoff::NameThisThread("qv-io-", static_cast<unsigned>(index));
  Slot& slot = slots_[index];
  handoff::RoundEnd::Install(
      [loop = slot.loop](std::function<void()> work) { boost::asio::post(*loop, std::move(work)); });
  std::unique_lock lock(mutex_);
  if (std::thread previous = std::move(slot.ending); previous.joinable()) {
    lock.unlock();
    previous.join();  // ended, and its cache is back in the heap
    lock.lock();
    --moves_pending_;
    changed_.notify_all();
  }
  for (;;) {
    if (stopped_) {
      if (std::exchange(slot.moving, false)) --moves_pending_;
      slot.ended = true;
      changed_.notify_all();
      return;
    }
    if (std::exchange(slot.moving, false)) {
      // The new thread waits for this one to end. Without a new thread (the system has none to give), this one
      // goes on.
      slot.ending = std::move(slot.thread);
      try {
        slot.thread = std::thread(&LoopThreads::Serve, this, index);
        return;
      } catch (const std::system_error&) {
        slot.thread = std::move(slot.ending);
        --moves_pending_;
        changed_.notify_all();
      }
    }
    // Restarted under the lock: a Stop is either seen above or comes after the restart and ends the run.
    slot.loop->restart();
    lock.unlock();
    slot.loop->run();  // until Stop or a move
    lock.lock();
  }
}

}  // namespace server
