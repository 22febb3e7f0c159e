// An in-process cache of definite answers in front of a store lookup, for lookups that a hot path repeats with
// few distinct keys (an exchange's admin share, a banner's landing page).
//
//   static qvextrafunc::LocalCache<int64_t, double> shares(std::chrono::seconds(60), 10'000);
//   double share = shares.Get(id, [&] { return qvextrafunc::Loaded<double>{ReadShare(id), definite}; });
//
// Only a definite answer (a row, or "no row") is kept, for `lifetime`; a failed load is used for its own call
// alone. At most `max_entries` are kept, so keys that come from outside cannot grow it without bound: when full,
// expired entries go first, then all. Safe to call from any number of threads; the load runs without the lock,
// so two callers may load one key at once.
#pragma once

#include <chrono>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace qvextrafunc {

template <typename Value>
struct Loaded {
  Value value{};
  bool definite = true;
};

template <typename Key, typename Value>
class LocalCache {
 public:
  using Clock = std::chrono::steady_clock;

  LocalCache(Clock::duration lifetime, size_t max_entries) : lifetime_(lifetime), max_entries_(max_entries) {}
  LocalCache(const LocalCache&) = delete;
  LocalCache& operator=(const LocalCache&) = delete;

  // `load`: () -> Loaded<Value>.
  template <typename Load>
  Value Get(const Key& key, Load&& load) {
    const Clock::time_point now = Clock::now();
    {
      std::lock_guard lock(mutex_);
      auto it = entries_.find(key);
      if (it != entries_.end() && it->second.expiry > now) return it->second.value;
    }
    Loaded<Value> loaded = std::forward<Load>(load)();
    if (loaded.definite) {
      std::lock_guard lock(mutex_);
      if (entries_.size() >= max_entries_) Shrink(now);
      entries_.insert_or_assign(key, Entry{loaded.value, now + lifetime_});
    }
    return loaded.value;
  }

 private:
  struct Entry {
    Value value;
    Clock::time_point expiry;
  };

  void Shrink(Clock::time_point now) {
    std::erase_if(entries_, [now](const auto& item) { return item.second.expiry <= now; });
    if (entries_.size() >= max_entries_) entries_.clear();
  }

  const Clock::duration lifetime_;
  const size_t max_entries_;
  std::mutex mutex_;
  std::unordered_map<Key, Entry> entries_;
};

}  // namespace qvextrafunc
