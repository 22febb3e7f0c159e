/*
 * Lends hiredis connections one caller at a time and takes them back. Acquire pops the most
 * recently returned idle connection, drops any the server has closed meanwhile, and opens a new
 * one when none is left. Return keeps a connection only if it has no error and fewer than
 * `max_idle_` are idle; otherwise it frees it. A failed open, or a connection returned with an
 * error, tells the back-off, which makes Admit refuse until its probe (Open, then PING) is
 * answered. The mutex guards only the idle stack; connections are checked, opened and freed
 * outside it.
 */
#include "qvredis/connection_pool.h"

#include <hiredis/hiredis.h>
#include <sys/socket.h>

#include <cerrno>
#include <charconv>
#include <chrono>

namespace qvredis {
namespace {

timeval ToTimeval(std::chrono::milliseconds duration) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(duration.count() / 1000);
  // For example, 1500 ms gives tv_sec 1 and tv_usec 500000.
  tv.tv_usec = static_cast<suseconds_t>((duration.count() % 1000) * 1000);
  return tv;
}

// An idle connection that the server has closed meanwhile (a restart, its idle time-out) shows as readable at
// end of file; a live one has nothing to read. Peeking costs one system call and no round trip.
bool StillOpen(const redisContext* context) {
  char byte;
  ssize_t n = recv(context->fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  // A return of 0 (end of file) or of a byte nobody asked for both count as not open; only
  // "nothing to read yet" keeps the connection.
  return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

}  // namespace

Lease::~Lease() {
  if (context_) pool_->Return(context_);
}

ConnectionPool::ConnectionPool(const settings::RedisSettings& settings)
    : connect_timeout_(ToTimeval(settings.connect_timeout)),
      io_timeout_(ToTimeval(settings.io_timeout)),
      max_idle_(settings.pool_idle),
      backoff_(settings.backoff, [this] { return Probe(); }) {
  const std::string& address = settings.address;
  // Splits at the last colon, so "cache:6379" gives host "cache" and port 6379; `colon > 0`
  // rejects an empty host such as ":6379".
  size_t colon = address.rfind(':');
  if (colon != std::string::npos && colon > 0) {
    const char* port_end = address.data() + address.size();
    auto [end, ec] = std::from_chars(address.data() + colon + 1, port_end, port_);
    // The port must use every remaining character and lie in 1..65535; otherwise `host_` stays
    // empty, which the check below turns into the address error.
    if (ec == std::errc() && end == port_end && port_ > 0 && port_ <= 65535) host_ = address.substr(0, colon);
  }
  if (host_.empty()) {
    address_error_ = "invalid redis address \"" + address + "\": expected host:port";
    return;
  }
  idle_.reserve(max_idle_);
}

ConnectionPool::~ConnectionPool() {
  // The probe reads this pool's host, port and time limits, so it is stopped before the idle
  // connections are freed.
  backoff_.StopProbing();
  for (redisContext* context : idle_) redisFree(context);
}

bool ConnectionPool::Admit(Error& error) const {
  if (!address_error_.empty()) {
    error = Error(address_error_);
    return false;
  }
  if (!backoff_.Admit()) {
    error = Error("redis: not asked: the server could not be reached a moment ago");
    return false;
  }
  return true;
}

Lease ConnectionPool::Acquire(Error& error) {
  if (!Admit(error)) return Lease();
  for (;;) {
    redisContext* context = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (idle_.empty()) break;
      context = idle_.back();
      idle_.pop_back();
    }
    // The peek runs after the lock is released, so one caller's system call does not hold up the
    // others.
    if (StillOpen(context)) return Lease(this, context);
    redisFree(context);
  }
  redisContext* context = Open(error);
  if (context == nullptr) {
    backoff_.Failed();
    return Lease();
  }
  return Lease(this, context);
}

redisContext* ConnectionPool::Open(Error& error) const {
  redisContext* context = redisConnectWithTimeout(host_.c_str(), port_, connect_timeout_);
  if (context == nullptr) {
    error = Error("redis: cannot allocate a connection");
    return nullptr;
  }
  // The I/O limit is set only on a connection that opened; if setting it fails, `err` is set and
  // the check below frees the connection.
  if (context->err == 0) redisSetTimeout(context, io_timeout_);
  if (context->err != 0) {
    error = Error(context->errstr);
    redisFree(context);
    return nullptr;
  }
  return context;
}

bool ConnectionPool::Probe() const {
  Error error;
  redisContext* context = Open(error);
  if (context == nullptr) return false;
  auto* reply = static_cast<redisReply*>(redisCommand(context, "PING"));
  const bool answered = reply != nullptr && reply->type == REDIS_REPLY_STATUS;
  if (reply) freeReplyObject(reply);
  redisFree(context);
  return answered;
}

void ConnectionPool::Return(redisContext* context) {
  // A connection error (refused, reset, a time limit) is the server out of reach; any reply, an error reply
  // or a missing key included, is the server working.
  if (context->err != 0) {
    backoff_.Failed();
  } else {
    std::lock_guard<std::mutex> lock(mutex_);
    // With the idle stack full, the connection falls through to be freed.
    if (idle_.size() < max_idle_) {
      idle_.push_back(context);
      return;
    }
  }
  redisFree(context);
}

}  // namespace qvredis
