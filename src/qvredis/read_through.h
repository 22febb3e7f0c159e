// The read-through cache of the ad searches, the rule families and the pipeline.
//
//   Ccode code = qvredis::ReadThrough<Ccode>(cache, key, [&] {
//     qvredis::Loaded<Ccode> loaded;
//     qvdb::Error err = qvdb::DbQueryRow(query, key).Scan(loaded.value.Code);
//     loaded.definite = !err || err.IsNoRows();   // a row, or a definite "no row"
//     return loaded;
//   });
//
// Reads the record from Redis. On any failure (a missing key, Redis unreachable, a value that no longer
// decodes) it logs the failure, loads the record with the caller's function and stores what was loaded, empty
// or not, for 60 seconds, then returns it. Only a definite answer is stored: a load that failed is used for this
// call alone, so that a passing database failure is not served from the cache for a minute. A failed store is
// logged and changes nothing else.
//
// PendingRead splits the same read in two: its Redis read goes out at once and Finish, called later, does the
// rest, so that a caller can wait for the read and for something else of its own together. A PendingRead
// dropped without Finish logs nothing and loads nothing.
//
// The two log lines default to "Key expired or error in getting redis key: " and "Error in setting redis key: ",
// each followed by the error; a caller whose lines are worded otherwise passes its own writers, called with the
// key and the error.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "qvlogger/log.h"
#include "qvredis/error.h"
#include "qvredis/redis_client.h"

namespace qvredis {

inline constexpr std::chrono::seconds kCacheLifetime{60};
// How long a value read from Redis may serve from a cache in the process. What is left of its Redis lifetime is
// not known without a second command, so a copy lives only briefly: a value changed in the database shows within
// its Redis lifetime and this, as it does in Redis itself.
inline constexpr std::chrono::seconds kCopyOfCachedLifetime{1};

template <typename T>
struct Loaded {
  T value{};
  bool definite = true;  // false: the load failed, and `value` is what the caller goes on with
  // How long a cache in the process may keep a definite value: the Redis lifetime for one just loaded (and
  // stored in Redis with it), kCopyOfCachedLifetime for one read from Redis.
  std::chrono::seconds local_lifetime = kCacheLifetime;
};

struct LogCacheMiss {
  void operator()(std::string_view /*key*/, const Error& err) const {
    QV_LOG("Key expired or error in getting redis key: ", err);
  }
};

struct LogCacheStoreError {
  void operator()(std::string_view /*key*/, const Error& err) const { QV_LOG("Error in setting redis key: ", err); }
};

// The read-through of one key, begun: the Redis read is in flight from construction on. `key` must stay put
// until Finish has returned or the PendingRead is gone.
template <typename T>
class PendingRead {
 public:
  // `back`, when given, runs once FinishIfCached no longer answers nothing for a read still out
  // (RedisClient::StartGet).
  PendingRead(const RedisClient& cache, std::string_view key, std::function<void()> back = nullptr)
      : cache_(cache), key_(key), get_(cache.StartGet(key, value_, std::move(back))) {}

  // The cached value, when the read is back and found one: then the read is done with. Nothing, and no wait,
  // while the read is out or when it missed; Finish still answers as if this had not been asked.
  std::optional<T> FinishIfCached() {
    if (!get_.Ready()) return std::nullopt;
    Collect();
    if (err_) return std::nullopt;
    return std::move(cached_.value);
  }

  // What ReadThroughLoaded answers, with the same log lines in the same order. Once (FinishIfCached included).
  template <typename Load, typename OnMiss = LogCacheMiss, typename OnStoreError = LogCacheStoreError>
  Loaded<T> Finish(Load&& load, OnMiss on_miss = {}, OnStoreError on_store_error = {}) {
    Collect();
    Error err = std::move(err_);
    if (!err) {
      cached_.local_lifetime = kCopyOfCachedLifetime;
      return std::move(cached_);
    }
    on_miss(key_, err);
    Loaded<T> loaded = std::forward<Load>(load)();
    if (loaded.definite) {
      if (Error stored = cache_.SetKey(key_, loaded.value, kCacheLifetime)) on_store_error(key_, stored);
    }
    return loaded;
  }

 private:
  // Waits for the read and decodes it, once.
  void Collect() {
    if (collected_) return;
    collected_ = true;
    err_ = get_.Wait();
    if (!err_) err_ = RedisClient::DecodeValue(value_, cached_.value);
  }

  const RedisClient& cache_;
  std::string_view key_;
  bool collected_ = false;
  Error err_;
  Loaded<T> cached_;
  RedisClient::Value value_;
  RedisClient::PendingGet get_;  // last: waits for the read before the value goes
};

// ReadThrough that also tells whether the value is a definite answer (read from the cache, or a definite load)
// and how long it may be kept, for a caller that keeps definite answers in a cache of its own (local_cache.h).
template <typename T, typename Load, typename OnMiss = LogCacheMiss, typename OnStoreError = LogCacheStoreError>
Loaded<T> ReadThroughLoaded(const RedisClient& cache, std::string_view key, Load&& load, OnMiss on_miss = {},
                            OnStoreError on_store_error = {}) {
  return PendingRead<T>(cache, key).Finish(std::forward<Load>(load), std::move(on_miss), std::move(on_store_error));
}

// `load`: () -> Loaded<T>. `on_miss`, `on_store_error`: (std::string_view key, const Error&).
template <typename T, typename Load, typename OnMiss = LogCacheMiss, typename OnStoreError = LogCacheStoreError>
T ReadThrough(const RedisClient& cache, std::string_view key, Load&& load, OnMiss on_miss = {},
              OnStoreError on_store_error = {}) {
  return std::move(
      ReadThroughLoaded<T>(cache, key, std::forward<Load>(load), std::move(on_miss), std::move(on_store_error)).value);
}

}  // namespace qvredis
