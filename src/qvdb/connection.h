// One MySQL connection of the pool, with its prepared statements and the scratch space of the call that holds
// it. Internal to qvdb.
#pragma once

#include <mysql.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qvdb/call_watch.h"
#include "qvdb/error.h"
#include "qvdb/field.h"
#include "settings/settings.h"

namespace qvdb {

// Where one result column of a prepared statement lands on every fetch.
struct ResultSlot {
  Field::Kind kind = Field::Kind::kText;
  uint64_t number = 0;  // integers (signed ones as their two's complement bits)
  double real = 0;      // FLOAT and DOUBLE
  size_t offset = 0;    // text: start in Connection::text_buffer
  unsigned long length = 0;
  my_bool is_null = 0;
  my_bool error = 0;
};

class Connection {
 public:
  // Connects with `settings` over TCP, utf8mb4, without automatic reconnection, within the calling thread's
  // connect limit (time_limit.h). On failure returns null and puts the error in `error`.
  static std::unique_ptr<Connection> Open(const settings::MysqlSettings& settings, Error& error);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  MYSQL* handle() const { return mysql_; }

  // The statement prepared on this connection for `query`, prepared on first use and reused by every later call
  // with the same text, so a steady stream of the same queries costs one round trip each. Null with the error
  // when it cannot be prepared. Statements live until the connection is reset or closed.
  MYSQL_STMT* Prepared(std::string_view query, Error& error);

  // Records what a call met on this connection: any error leaves it to be reset before its next call, and one
  // that shows the server out of reach (connection refused or lost, a time limit) marks it broken.
  void Note(const Error& error);
  // A statement that may change the session (variables, locks, temporary tables, a transaction, a procedure
  // that could do any of these) ran: the connection is reset before its next call.
  void NoteSessionChange() { needs_reset_ = true; }
  // The calling thread's limit for one call on this connection (time_limit.h).
  std::chrono::milliseconds CallLimit() const;
  // The watch of a call past its limit cut the socket: the connection is lost, whatever the call returned.
  void NoteTimedOut() { broken_ = needs_reset_ = true; }
  bool broken() const { return broken_; }
  bool needs_reset() const { return needs_reset_; }

  // Returns the session to a fresh state (transactions, variables, locks, temporary tables); the server closes
  // the prepared statements then, so they are dropped here too. False when the connection is no longer usable.
  bool Reset();
  // Whether an idle connection is still open: a server that closed it (a restart, its idle time-out) has left
  // an end of file or a last message to read. One system call, no round trip, no wait.
  bool StillOpen() const;

  // Scratch space of the one call that holds the connection. Kept between calls, so a steady stream of
  // queries allocates none of it again.
  std::vector<MYSQL_BIND> params;
  std::vector<MYSQL_BIND> results;
  std::vector<ResultSlot> slots;
  std::vector<char> text_buffer;

 private:
  Connection(MYSQL* mysql, const settings::MysqlSettings& settings)
      : mysql_(mysql), request_limit_(settings.request_timeout), job_limit_(settings.io_timeout) {}
  void DropStatements();

  MYSQL* mysql_;
  const std::chrono::milliseconds request_limit_;
  const std::chrono::milliseconds job_limit_;
  std::map<std::string, MYSQL_STMT*, std::less<>> statements_;
  bool needs_reset_ = false;
  bool broken_ = false;
};

// Holds the calls made on a connection in its scope to the calling thread's limit (CallWatch): a call past it
// fails, and the connection is dropped when it goes back to the pool, which starts the back-off.
class WatchedCalls {
 public:
  explicit WatchedCalls(Connection& connection)
      : connection_(connection), watch_(mysql_get_socket(connection.handle()), connection.CallLimit()) {}
  ~WatchedCalls() {
    if (watch_.TimedOut()) connection_.NoteTimedOut();
  }
  WatchedCalls(const WatchedCalls&) = delete;
  WatchedCalls& operator=(const WatchedCalls&) = delete;

 private:
  Connection& connection_;
  CallWatch watch_;
};

// Whether `error` shows the server out of reach rather than answering: what the back-off counts.
bool ServerUnreachable(const Error& error);

// Whether a statement leaves the session as it found it: a plain SELECT, INSERT, UPDATE, DELETE or REPLACE
// that names no user variable and no lock (GET_LOCK, LOCK IN SHARE MODE), or a CALL of one of the ad server's
// search procedures (getAd, getNativeAd, getVideoAd, getAudioAd), which only read. Anything else (SET, any other
// CALL, LOCK TABLES, a transaction) may change it.
bool LeavesNoSessionState(std::string_view query);

Error LastError(MYSQL* mysql);
Error LastError(MYSQL_STMT* stmt);

}  // namespace qvdb
