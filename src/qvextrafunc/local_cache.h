// An in-process cache of definite answers, shared by all threads: text keys to values, bounded in size and
// optionally in time.
//
//   static qvextrafunc::LocalCache<std::string> codes({.capacity = 4096, .lifetime = std::chrono::seconds(60)});
//   if (auto code = codes.Find(key)) return *code;
//   ... ask the stores ...; if (definite) codes.Put(key, found);
//
// Put only what the stores answered for certain: a failed lookup must not be remembered. Entries older than
// `lifetime` (zero: no limit) are no longer found. When a shard is full, Put first drops its expired entries and
// then, if still full, an arbitrary one; the cache never holds more than `capacity` entries. Values are copied
// out, so hold big values through a shared_ptr. Lookups take a shard's shared lock only; keys are looked up by
// string_view without a copy.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace qvextrafunc {

struct LocalCacheLimits {
  size_t capacity = 4096;
  std::chrono::steady_clock::duration lifetime{};  // zero: entries never expire
};

template <typename Value>
class LocalCache {
 public:
  explicit LocalCache(LocalCacheLimits limits)
      : lifetime_(limits.lifetime), shard_capacity_(limits.capacity / kShards > 0 ? limits.capacity / kShards : 1) {}

  LocalCache(const LocalCache&) = delete;
  LocalCache& operator=(const LocalCache&) = delete;

  std::optional<Value> Find(std::string_view key) const {
    const size_t hash = Hash{}(key);
    const Shard& shard = shards_[hash % kShards];
    std::shared_lock lock(shard.mutex);
    auto it = shard.entries.find(key);
    if (it == shard.entries.end() || Expired(it->second, Now())) return std::nullopt;
    return it->second.value;
  }

  void Put(std::string_view key, Value value) {
    const size_t hash = Hash{}(key);
    Shard& shard = shards_[hash % kShards];
    const auto now = Now();
    std::unique_lock lock(shard.mutex);
    auto it = shard.entries.find(key);
    if (it != shard.entries.end()) {
      it->second = Entry{std::move(value), now};
      return;
    }
    if (shard.entries.size() >= shard_capacity_) MakeRoom(shard, now);
    shard.entries.emplace(std::string(key), Entry{std::move(value), now});
  }

  void Clear() {
    for (Shard& shard : shards_) {
      std::unique_lock lock(shard.mutex);
      shard.entries.clear();
    }
  }

  size_t Size() const {
    size_t size = 0;
    for (const Shard& shard : shards_) {
      std::shared_lock lock(shard.mutex);
      size += shard.entries.size();
    }
    return size;
  }

 private:
  static constexpr size_t kShards = 16;
  using Clock = std::chrono::steady_clock;

  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
  };
  struct Entry {
    Value value;
    Clock::time_point stored;
  };
  struct Shard {
    mutable std::shared_mutex mutex;
    std::unordered_map<std::string, Entry, Hash, std::equal_to<>> entries;
  };

  // Only a timed cache reads the clock.
  Clock::time_point Now() const { return lifetime_ == Clock::duration::zero() ? Clock::time_point{} : Clock::now(); }

  bool Expired(const Entry& entry, Clock::time_point now) const {
    return lifetime_ != Clock::duration::zero() && now - entry.stored >= lifetime_;
  }

  void MakeRoom(Shard& shard, Clock::time_point now) {
    std::erase_if(shard.entries, [&](const auto& item) { return Expired(item.second, now); });
    if (shard.entries.size() >= shard_capacity_) shard.entries.erase(shard.entries.begin());
  }

  const Clock::duration lifetime_;
  const size_t shard_capacity_;
  std::array<Shard, kShards> shards_;
};

}  // namespace qvextrafunc
