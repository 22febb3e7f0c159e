// The connections behind the one Redis client.
//
// A hiredis connection serves one command at a time and is not safe to share between threads, so a call takes
// one for itself (a Lease) and gives it back after its reply. When none is idle a new one is opened: no caller
// ever waits for another caller's connection. A connection on which anything failed (a time limit, a reset, a
// protocol error) is closed instead of going back, and at most `pool_idle` idle connections are kept.
//
// After a connection could not be opened or failed mid-command, Acquire refuses at once for the back-off pause
// of the settings, with one probe per pause (qvextrafunc/store_backoff.h): a stalled or stopped Redis costs one
// call its time limit, not every call. A call that goes out later in a group with others (redis_client.h: the
// grouped GETs) is admitted on its caller's thread and takes its connection through AcquireAdmitted.
#pragma once

#include <sys/time.h>

#include <mutex>
#include <string>
#include <vector>

#include "qvextrafunc/backoff_admission.h"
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
  Lease Acquire(Error& error) { return Admit(error).admitted ? AcquireAdmitted(error) : Lease(); }

  // Acquire's two steps, for calls that go out in groups (qvextrafunc/backoff_admission.h): whether a call may go
  // to Redis now (the reason in `error` when not), and a connection for calls that were admitted.
  qvextrafunc::Admission Admit(Error& error);
  bool StillAdmitted(const qvextrafunc::Admission& admission) const {
    return qvextrafunc::StillAdmitted(backoff_, admission);
  }
  Lease AcquireAdmitted(Error& error);

  // Why a call was refused during a back-off.
  static const char* const kBackingOff;

 private:
  friend class Lease;
  void Return(redisContext* context);

  std::string host_;
  int port_ = 0;
  std::string address_error_;  // set when the address does not read as host:port
  timeval connect_timeout_{};
  timeval io_timeout_{};
  size_t max_idle_;
  qvextrafunc::StoreBackoff backoff_;
  std::mutex mutex_;
  std::vector<redisContext*> idle_;  // most recently used last
};

}  // namespace qvredis
