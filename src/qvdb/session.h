// A session: one MySQL connection held for a series of statements, for work that must run on one connection
// (a transaction, a named lock).
//
//   qvdb::Session session = qvdb::Session::Open();       // an opening failure is logged and kept in error()
//   if (qvdb::Error err = session.Begin()) ...
//   session.Exec("INSERT INTO t (a, b) VALUES (?, ?)", a, b);
//   session.Commit();                                      // a session dropped before Commit rolls back
//
// Statements are prepared once per session and reused. The connection goes back to the pool when the session
// is destroyed, where it is reset: an open transaction is rolled back and named locks are released then.
// One caller at a time.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "qvdb/arg.h"
#include "qvdb/error.h"
#include "qvdb/pool.h"
#include "qvdb/values.h"

struct st_mysql_stmt;

namespace qvdb {

class Session {
 public:
  // A connection of the pool, or none with the opening error (written to the log).
  static Session Open();

  Session() = default;
  Session(Session&& other) noexcept;
  Session& operator=(Session&& other) noexcept;
  ~Session();

  const Error& error() const { return error_; }

  // Runs a statement with `args` bound; rows it returns are dropped. Writes nothing to the log.
  Error Exec(std::string_view query, std::span<const Arg> args);
  template <typename... Args>
  Error Exec(std::string_view query, const Args&... args) {
    std::array<Arg, sizeof...(Args)> bound{Arg(args)...};
    return Exec(query, std::span<const Arg>(bound));
  }

  // Runs a statement without arguments and gives the first column of its first row (SELECT GET_LOCK(...));
  // not Valid when it is NULL or there is no row (SET, START TRANSACTION).
  Error QueryNumber(std::string_view query, NullInt64& out);

  Error Begin();
  Error Commit();
  // Safe to call when no transaction is open.
  void Rollback();

 private:
  void Close();
  // Runs `query` as text; `first`, when given, receives the first column of its first row.
  Error RunText(std::string_view query, NullInt64* first);

  Lease lease_;
  Error error_;
  bool in_transaction_ = false;
  std::map<std::string, st_mysql_stmt*, std::less<>> statements_;
};

}  // namespace qvdb
