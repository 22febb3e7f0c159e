// The connections behind the one Redis client.
//
// A hiredis connection serves one command at a time and is not safe to share between threads, so a call takes
// one for itself (a Lease) and gives it back after its reply. When none is idle a new one is opened: no caller
// ever waits for another caller's connection. A connection on which anything failed (a time limit, a reset, a
// protocol error) is closed instead of going back, and at most `pool_idle` idle connections are kept.
//
// After a connection could not be opened or failed mid-command, Acquire refuses at once until a background probe
// (a new connection and a PING) reaches Redis again (qvextrafunc/store_backoff.h): a stalled or stopped Redis
// costs only the calls that were already waiting on it their time limit.
#pragma once

#include <sys/time.h>

#include <mutex>
#include <string>
#include <vector>

#include "qvextrafunc/store_backoff.h"
#include "qvredis/error.h"
#include "settings/settings.h"

struct redisContext;

namespace qvredis {

class ConnectionPool;

// One connection, held by one call; back to its pool when destroyed. The pool must outlive the lease.
class Lease {
 public:
  Lease() = default;
  Lease(Lease&& other) noexcept : pool_(other.pool_), context_(other.context_) { other.context_ = nullptr; }
  Lease& operator=(Lease&&) = delete;
  Lease(const Lease&) = delete;
  ~Lease();

  explicit operator bool() const { return context_ != nullptr; }
  redisContext* context() const { return context_; }

 private:
  friend class ConnectionPool;
  Lease(ConnectionPool* pool, redisContext* context) : pool_(pool), context_(context) {}
  ConnectionPool* pool_ = nullptr;
  redisContext* context_ = nullptr;
};

class ConnectionPool {
 public:
  // `settings.address` is "host:port"; an address that does not read that way makes every Acquire fail.
  explicit ConnectionPool(const settings::RedisSettings& settings);
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // An idle connection, else a newly opened one. An empty lease and the opening error when none could be had,
  // or the back-off's error when Redis failed a moment ago.
  Lease Acquire(Error& error);

  // Whether a call may go to Redis now, as Acquire would ask (the reason in `error` when not); one atomic load.
  // A call that waits to go out in a group asks it first on its own thread, to be refused at once.
  bool Admit(Error& error) const;

 private:
  friend class Lease;
  void Return(redisContext* context);
  // A new connection with the time limits of the settings; null with the error when it cannot be opened.
  redisContext* Open(Error& error) const;
  // The back-off's probe: whether a new connection answers PING.
  bool Probe() const;

  std::string host_;
  int port_ = 0;
  std::string address_error_;  // set when the address does not read as host:port
  timeval connect_timeout_{};
  timeval io_timeout_{};
  size_t max_idle_;
  std::mutex mutex_;
  std::vector<redisContext*> idle_;    // most recently used last
  qvextrafunc::StoreBackoff backoff_;  // last: its probe uses the members above
};

}  // namespace qvredis
