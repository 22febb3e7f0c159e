// The pool of MySQL connections behind every qvdb call.
//
// A call takes a connection for itself and keeps it until what the call returned (a result set, a single-row
// result, a prepared statement) is read to the end or released; it then goes back to the pool with its prepared
// statements, for the next call to reuse. A connection is reset (mysql_reset_connection) only when its call met
// an error or ran something that may change the session; it is closed instead when the server was out of reach,
// the reset fails or enough connections are idle already. No caller ever waits for a connection: when none is
// idle, a new one is opened. An idle connection that the server closed meanwhile is noticed without a round trip.
//
// After the server could not be reached, calls fail at once until a background probe (a new connection and a
// ping) reaches it again (qvextrafunc/store_backoff.h): a stalled or stopped server costs only the calls that
// were already waiting on it their time limit.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "qvdb/error.h"
#include "qvextrafunc/store_backoff.h"
#include "settings/settings.h"

namespace qvdb {

class Connection;
class Pool;

// Holds one connection for one call; gives it back to its pool when destroyed or released.
class Lease {
 public:
  Lease();
  Lease(Lease&& other) noexcept;
  Lease& operator=(Lease&& other) noexcept;
  ~Lease();

  explicit operator bool() const { return connection_ != nullptr; }
  Connection& connection() const { return *connection_; }
  // Gives the connection back now; the lease is empty afterwards.
  void Release();

 private:
  friend class Pool;
  Lease(std::shared_ptr<Pool> pool, std::unique_ptr<Connection> connection);
  std::shared_ptr<Pool> pool_;
  std::unique_ptr<Connection> connection_;
};

class Pool : public std::enable_shared_from_this<Pool> {
 public:
  // `settings.pool_idle` is the number of idle connections kept for reuse; 0 closes every connection after its
  // call (a connection per call).
  explicit Pool(settings::MysqlSettings settings);
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // An idle connection, else a new one. An empty lease and the opening error when no connection could be made,
  // or the back-off's error when the server failed a moment ago.
  Lease Acquire(Error& error);

  const qvextrafunc::StoreBackoff& backoff() const { return backoff_; }

 private:
  friend class Lease;
  void Return(std::unique_ptr<Connection> connection);
  // The back-off's probe: whether a new connection answers a ping.
  bool Probe() const;

  const settings::MysqlSettings settings_;
  qvextrafunc::StoreBackoff backoff_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> idle_;  // most recently used last
};

}  // namespace qvdb
