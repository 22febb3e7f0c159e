#include "qvdb/pool.h"

#include <errmsg.h>

#include "qvdb/connection.h"

namespace qvdb {

Lease::Lease() = default;
Lease::Lease(std::shared_ptr<Pool> pool, std::unique_ptr<Connection> connection)
    : pool_(std::move(pool)), connection_(std::move(connection)) {}
Lease::Lease(Lease&& other) noexcept = default;
Lease& Lease::operator=(Lease&& other) noexcept {
  if (this != &other) {
    Release();
    pool_ = std::move(other.pool_);
    connection_ = std::move(other.connection_);
  }
  return *this;
}
Lease::~Lease() { Release(); }

void Lease::Release() {
  if (connection_) pool_->Return(std::move(connection_));
  pool_.reset();
}

Pool::Pool(settings::MysqlSettings settings)
    : settings_(std::move(settings)), backoff_(settings_.backoff, [this] { return Probe(); }) {}

Pool::~Pool() { backoff_.StopProbing(); }

bool Pool::Probe() const {
  Error error;
  std::unique_ptr<Connection> connection = Connection::Open(settings_, error);
  if (!connection) return false;
  WatchedCalls watched(*connection);
  return mysql_ping(connection->handle()) == 0;
}

Lease Pool::Acquire(Error& error) {
  if (!backoff_.Admit()) {
    error = Error(CR_CONNECTION_ERROR, "MySQL not asked: the server could not be reached a moment ago");
    return Lease();
  }
  for (;;) {
    std::unique_ptr<Connection> connection;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (idle_.empty()) break;
      connection = std::move(idle_.back());
      idle_.pop_back();
    }
    if (connection->StillOpen()) return Lease(shared_from_this(), std::move(connection));
    // Closed by the server while idle: close it and try the next one.
  }
  std::unique_ptr<Connection> connection = Connection::Open(settings_, error);
  if (!connection) {
    if (ServerUnreachable(error)) backoff_.Failed();
    return Lease();
  }
  return Lease(shared_from_this(), std::move(connection));
}

void Pool::Return(std::unique_ptr<Connection> connection) {
  if (connection->broken()) {
    backoff_.Failed();
    return;  // closed on return
  }
  auto has_room = [this] {
    std::lock_guard<std::mutex> lock(mutex_);
    return idle_.size() < settings_.pool_idle;
  };
  // A connection that will not be kept is closed without the reset's round trip. The reset talks to the
  // server, so it runs outside the lock; a connection that fails it is broken (lost, or left mid-result).
  if (!has_room()) return;
  if (connection->needs_reset() && !connection->Reset()) {
    if (connection->broken()) backoff_.Failed();  // the reset itself passed the time limit
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (idle_.size() < settings_.pool_idle) idle_.push_back(std::move(connection));
  // Otherwise others filled the room meanwhile; the connection closes on return, after the lock is released.
}

}  // namespace qvdb
