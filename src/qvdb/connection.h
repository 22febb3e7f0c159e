// One MySQL connection of the pool, with the scratch space of the call that holds it. Internal to qvdb.
#pragma once

#include <mysql.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
  // Connects with `settings` over TCP, utf8mb4, without automatic reconnection. On failure returns null and
  // puts the client library's error in `error`.
  static std::unique_ptr<Connection> Open(const settings::MysqlSettings& settings, Error& error);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  MYSQL* handle() const { return mysql_; }

  // Returns the session to a fresh state (transactions, variables, prepared statements, locks). False when
  // the connection is no longer usable.
  bool Reset() { return mysql_reset_connection(mysql_) == 0; }
  bool Ping() { return mysql_ping(mysql_) == 0; }

  std::chrono::steady_clock::time_point idle_since;

  // Scratch space of the one call that holds the connection. Kept between calls, so a steady stream of
  // queries allocates none of it again.
  std::vector<MYSQL_BIND> params;
  std::vector<MYSQL_BIND> results;
  std::vector<ResultSlot> slots;
  std::vector<char> text_buffer;

 private:
  explicit Connection(MYSQL* mysql) : mysql_(mysql) {}
  MYSQL* mysql_;
};

Error LastError(MYSQL* mysql);
Error LastError(MYSQL_STMT* stmt);

}  // namespace qvdb
