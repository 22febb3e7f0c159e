// An in-process cache of definite answers, shared by all threads: text keys to values, bounded in size and
// optionally in time.
//
//   static qvextrafunc::LocalCache<std::string> codes({.capacity = 4096, .lifetime = std::chrono::seconds(60)});
//   if (auto code = codes.Find(key)) return *code;
//   ... ask the stores ...; if (definite) codes.Put(key, found);
//
// Put only what the stores answered for certain: a failed lookup must not be remembered. Entries older than
// `lifetime` (zero: no limit) are no longer found; Put may give one entry a shorter lifetime of its own (a value
// copied from a store that will drop it sooner). When a shard is full, Put first drops its expired entries and
// then, if still full, an arbitrary one; the cache never holds more than `capacity` entries. Values are copied
// out, so hold big values through a shared_ptr. Lookups take a shard's shared lock only; keys are looked up by
// string_view without a copy.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

  using Clock = std::chrono::steady_clock;

  std::optional<Value> Find(std::string_view key) const { return Find(key, Now()); }
  void Put(std::string_view key, Value value) { Put(key, std::move(value), Now()); }

  // The same at a time the caller reads from its own clock (tests drive the lifetime without sleeping).
  std::optional<Value> Find(std::string_view key, Clock::time_point now) const {
    const size_t hash = Hash{}(key);
    const Shard& shard = shards_[hash % kShards];
    std::shared_lock lock(shard.mutex);
    auto it = shard.entries.find(key);
    if (it == shard.entries.end() || Expired(it->second, now)) return std::nullopt;
    return it->second.value;
  }

  void Put(std::string_view key, Value value, Clock::time_point now) { Put(key, std::move(value), now, lifetime_); }

  // The same for an entry that lives `lifetime` at most (never longer than the cache's own lifetime).
  void Put(std::string_view key, Value value, Clock::time_point now, Clock::duration lifetime) {
    const Clock::time_point expires = ExpiryOf(now, lifetime);
    const size_t hash = Hash{}(key);
    Shard& shard = shards_[hash % kShards];
    std::unique_lock lock(shard.mutex);
    auto it = shard.entries.find(key);
    if (it != shard.entries.end()) {
      it->second = Entry{std::move(value), expires};
      return;
    }
    if (shard.entries.size() >= shard_capacity_) MakeRoom(shard, now);
    shard.entries.emplace(std::string(key), Entry{std::move(value), expires});
  }
  void Put(std::string_view key, Value value, Clock::duration lifetime) { Put(key, std::move(value), Now(), lifetime); }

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

  // Four independent lanes of 8-byte words: keys here are limitation texts of a few hundred bytes, looked up
  // for every campaign of every request, where a byte-serial hash would dominate the lookup.
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const {
      constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
      uint64_t lane[4] = {key.size(), 0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull};
      const char* p = key.data();
      size_t n = key.size();
      for (; n >= 32; p += 32, n -= 32) {
        for (int i = 0; i < 4; ++i) lane[i] = Mix(lane[i] ^ Word(p + 8 * i), kMul);
      }
      for (int i = 0; n > 0; ++i) {
        uint64_t word = 0;
        const size_t take = n < 8 ? n : 8;
        std::memcpy(&word, p, take);
        lane[i] = Mix(lane[i] ^ word, kMul);
        p += take;
        n -= take;
      }
      const uint64_t folded = Mix(lane[0] ^ Rotate(lane[1], 17), kMul) ^ Rotate(lane[2], 31) ^ Rotate(lane[3], 47);
      return static_cast<size_t>(Mix(folded, kMul));
    }
    static uint64_t Word(const char* p) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      return word;
    }
    static uint64_t Rotate(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }
    static uint64_t Mix(uint64_t x, uint64_t mul) {
      x *= mul;
      return x ^ (x >> 29);
    }
  };
  struct Entry {
    Value value;
    Clock::time_point expires;  // unused in a cache without a lifetime
  };
  struct Shard {
    mutable std::shared_mutex mutex;
    std::unordered_map<std::string, Entry, Hash, std::equal_to<>> entries;
  };

  // Only a timed cache reads the clock.
  Clock::time_point Now() const { return lifetime_ == Clock::duration::zero() ? Clock::time_point{} : Clock::now(); }

  Clock::time_point ExpiryOf(Clock::time_point now, Clock::duration lifetime) const {
    return now + (lifetime < lifetime_ ? lifetime : lifetime_);
  }

  bool Expired(const Entry& entry, Clock::time_point now) const {
    return lifetime_ != Clock::duration::zero() && now >= entry.expires;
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
