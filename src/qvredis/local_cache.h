// An in-process cache of definite answers in front of Redis, for lookups that many requests repeat (the
// advertiser and category names of the VAST documents).
//
// Entries live a short, fixed time from when they were stored, shorter than the Redis entries, so a change in
// the database shows within the Redis lifetime plus this one. Only definite answers belong here (a row, or a
// definite "no row"); a failed load is never stored. The time is passed in by the caller (tests pass their own
// clock). Any number of threads may use one cache; it holds at most `max_entries` and, when full, drops the
// expired entries, or all of them when none has expired.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace qvredis {

template <typename T>
class LocalCache {
 public:
  using Clock = std::chrono::steady_clock;

  LocalCache(Clock::duration lifetime, size_t max_entries) : lifetime_(lifetime), max_entries_(max_entries) {}
  LocalCache(const LocalCache&) = delete;
  LocalCache& operator=(const LocalCache&) = delete;

  // The value stored under `key`, unless it has expired at `now`.
  std::optional<T> Find(std::string_view key, Clock::time_point now) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = entries_.find(key);
    if (found == entries_.end() || now >= found->second.expires) return std::nullopt;
    return found->second.value;
  }

  void Store(std::string_view key, T value, Clock::time_point now) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (entries_.size() >= max_entries_ && entries_.find(key) == entries_.end()) {
      std::erase_if(entries_, [&](const auto& entry) { return now >= entry.second.expires; });
      if (entries_.size() >= max_entries_) entries_.clear();
    }
    entries_.insert_or_assign(std::string(key), Entry{std::move(value), now + lifetime_});
  }

 private:
  struct Entry {
    T value;
    Clock::time_point expires;
  };
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
  };

  const Clock::duration lifetime_;
  const size_t max_entries_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry, Hash, std::equal_to<>> entries_;
};

}  // namespace qvredis
