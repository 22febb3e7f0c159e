// Memory for handlers that one thread makes and another runs and frees, such as the hand-off of an accepted
// connection to its I/O loop. Asio would allocate each from the making thread's heap and free it into the running
// thread's cache, so the making thread would take fresh heap for every handler. Here a freed block goes back to a
// shared free list that the next handler of its size reuses: the list holds at most as many blocks as handlers
// were ever waiting at once. Thread-safe; must outlive every handler allocated from it.
#pragma once

#include <cstddef>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace server {

class HandoffMemory {
 public:
  HandoffMemory() = default;
  HandoffMemory(const HandoffMemory&) = delete;
  HandoffMemory& operator=(const HandoffMemory&) = delete;
  ~HandoffMemory() {
    for (auto& [block, size] : free_) ::operator delete(block, size);
  }

  void* Take(size_t size) {
    {
      std::lock_guard lock(mutex_);
      for (size_t i = free_.size(); i-- > 0;) {
        if (free_[i].second == size) {
          void* block = free_[i].first;
          free_[i] = free_.back();
          free_.pop_back();
          return block;
        }
      }
    }
    return ::operator new(size);
  }

  void Give(void* block, size_t size) {
    std::lock_guard lock(mutex_);
    free_.emplace_back(block, size);
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<void*, size_t>> free_;  // a block and its size
};

// The allocator a handler names as its `allocator_type` to take its memory from a HandoffMemory.
template <typename T>
class HandoffAllocator {
 public:
  using value_type = T;

  explicit HandoffAllocator(HandoffMemory& memory) : memory_(&memory) {}
  template <typename U>
  HandoffAllocator(const HandoffAllocator<U>& other) : memory_(other.memory()) {}

  T* allocate(size_t n) { return static_cast<T*>(memory_->Take(n * sizeof(T))); }
  void deallocate(T* block, size_t n) { memory_->Give(block, n * sizeof(T)); }

  HandoffMemory* memory() const { return memory_; }
  template <typename U>
  bool operator==(const HandoffAllocator<U>& other) const {
    return memory_ == other.memory();
  }

 private:
  HandoffMemory* memory_;
};

}  // namespace server
