// An in-process cache of definite answers, shared by all requests, in front of a store lookup.
//
// Values live for a fixed time from when they were stored and are handed out as shared read-only values, so a
// reader never copies under the lock and never sees a value change. The number of entries is bounded: a store
// into a full cache first drops the expired entries and, when that frees nothing, all of them, so keys made of
// outside input cannot grow it without end. Safe to call from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace qvextrafunc {

template <typename T>
class LocalCache {
 public:
  using Clock = std::chrono::steady_clock;

  LocalCache(Clock::duration lifetime, size_t max_entries) : lifetime_(lifetime), max_entries_(max_entries) {}
  LocalCache(const LocalCache&) = delete;
  LocalCache& operator=(const LocalCache&) = delete;

  // The value stored under `key`, or nullptr when there is none or it has expired.
  std::shared_ptr<const T> Find(const std::string& key, Clock::time_point now = Clock::now()) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end() || it->second.expires <= now) return nullptr;
    return it->second.value;
  }

  // Stores `value` under `key` for the cache's lifetime from `now`, replacing what the key held; returns it.
  std::shared_ptr<const T> Store(std::string key, T value, Clock::time_point now = Clock::now()) {
    auto shared = std::make_shared<const T>(std::move(value));
    std::lock_guard lock(mutex_);
    if (entries_.size() >= max_entries_ && !entries_.contains(key)) MakeRoom(now);
    entries_.insert_or_assign(std::move(key), Entry{shared, now + lifetime_});
    return shared;
  }

  size_t size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }

 private:
  struct Entry {
    std::shared_ptr<const T> value;
    Clock::time_point expires;
  };

  void MakeRoom(Clock::time_point now) {
    std::erase_if(entries_, [now](const auto& entry) { return entry.second.expires <= now; });
    if (entries_.size() >= max_entries_) entries_.clear();
  }

  const Clock::duration lifetime_;
  const size_t max_entries_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace qvextrafunc
