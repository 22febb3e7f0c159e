// Runs each I/O loop on a thread of its own, and can move every loop to a new thread. A thread keeps a cache of
// small heap blocks it freed last (glibc's tcache) that goes back to the heap only when the thread ends; after a
// burst of connections those blocks lie scattered over the heap the burst left, and each keeps a page resident.
// Moving the loops to new threads after a burst lets that heap go back to the system. A loop's handlers and
// pending operations stay queued while it moves; it pauses for the time it takes to start a thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace boost::asio {
class io_context;
}

namespace server {

class LoopThreads {
 public:
  // The loops must outlive this object.
  explicit LoopThreads(std::vector<boost::asio::io_context*> loops);
  ~LoopThreads();
  LoopThreads(const LoopThreads&) = delete;
  LoopThreads& operator=(const LoopThreads&) = delete;

  // Runs every loop until Stop, also while it has no work; blocks the caller until every loop's thread has ended.
  // Once only.
  void Run();
  // Stops every loop, from any thread; Run returns once their threads have ended.
  void Stop();
  // Moves every loop to a new thread and returns once every old thread has ended, or at once when the loops are
  // not running. From any thread but a loop's own.
  void MoveToNewThreads();

 private:
  struct Slot {
    boost::asio::io_context* loop = nullptr;
    std::thread thread;   // the one running the loop now
    std::thread ending;   // the one it took the loop from, until the new one has seen it end
    bool moving = false;  // its thread is to hand the loop to a new one
    bool ended = false;   // stopped for good
  };

  // The body of every loop thread: waits for the thread it replaces to end, then runs the loop until it is stopped
  // or moved.
  void Serve(size_t index);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Slot> slots_;
  bool running_ = false;
  bool stopped_ = false;
  size_t moves_pending_ = 0;  // loops asked to move whose new thread has not taken over yet
};

}  // namespace server
