#include "qvdb/pool.h"

#include <chrono>

#include "qvdb/connection.h"

namespace qvdb {
namespace {

// A connection idle for longer is pinged before it is handed out: the server may have dropped it meanwhile
// (restart, idle time-out). Connections in steady use are never pinged.
constexpr auto kPingAfterIdle = std::chrono::seconds(1);

}  // namespace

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

Pool::Pool(settings::MysqlSettings settings) : settings_(std::move(settings)) {}

Pool::~Pool() = default;

Lease Pool::Acquire(Error& error) {
  for (;;) {
    std::unique_ptr<Connection> connection;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (idle_.empty()) break;
      connection = std::move(idle_.back());
      idle_.pop_back();
    }
    if (std::chrono::steady_clock::now() - connection->idle_since < kPingAfterIdle || connection->Ping()) {
      return Lease(shared_from_this(), std::move(connection));
    }
    // Dropped by the server while idle: close it and try the next one.
  }
  std::unique_ptr<Connection> connection = Connection::Open(settings_, error);
  if (!connection) return Lease();
  return Lease(shared_from_this(), std::move(connection));
}

void Pool::Return(std::unique_ptr<Connection> connection) {
  auto has_room = [this] {
    std::lock_guard<std::mutex> lock(mutex_);
    return idle_.size() < settings_.pool_idle;
  };
  // A connection that will not be kept is closed without the reset's round trip. The reset talks to the
  // server, so it runs outside the lock; a connection that fails it is broken (lost, or left mid-result).
  if (!has_room() || !connection->Reset()) return;
  connection->idle_since = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> lock(mutex_);
  if (idle_.size() < settings_.pool_idle) idle_.push_back(std::move(connection));
  // Otherwise others filled the room meanwhile; the connection closes on return, after the lock is released.
}

}  // namespace qvdb
