// MySQL access: every other package reaches the ad-server database through these calls.
//
//   auto [rows, err] = qvdb::DbQuery("SELECT id, name FROM t WHERE status = ?", status);
//   if (err) return ...;                       // already written to the log
//   while (rows.Next()) { rows.Scan(id, name); ... }
//
//   int64_t id = 0;
//   qvdb::Error err = qvdb::DbQueryRow("SELECT id FROM t WHERE name = ?", name).Scan(id);
//
// Outside values always travel as bound arguments (any number of integers, doubles, texts, nullptr for NULL)
// and never inside the statement text. A statement with arguments runs as a prepared statement; one without is
// sent as it is. A stored procedure's CALL returns its result set; the trailing results are drained.
//
// Connections come from one process-wide pool (pool.h): what a call returns keeps its connection until it is
// read to the end or released, so a caller that does not read a result drops it (or lets it go out of scope).
// Every function may be called from any number of threads at once.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "qvdb/arg.h"
#include "qvdb/error.h"
#include "qvdb/pool.h"
#include "qvdb/rows.h"
#include "qvdb/statement.h"
#include "qvdb/values.h"
#include "settings/settings.h"

namespace qvdb {

// Sets the connection settings of every later call. Called at start-up; a later call (tests, benchmarks)
// replaces the pool: calls already running finish on the old one, whose connections close once every thread
// that used it has made a call since, or ended (qvextrafunc/published.h).
void Initialize(const settings::MysqlSettings& settings);

struct QueryResult {
  Rows rows;
  Error err;
};

struct PrepareResult {
  Stmt stmt;
  Error err;
};

struct RowCount {
  int64_t count = 0;
  Error err;
};

// A connection for one call. An opening failure is written to the log (its text alone) and kept: the call made
// through the handle then fails with it.
class [[nodiscard]] Handle {
 public:
  const Error& error() const { return error_; }

  // Runs the query; the result takes the connection over. Writes nothing to the log.
  QueryResult Query(std::string_view query, std::span<const Arg> args) &&;
  // Prepares the statement; the statement takes the connection over. Writes nothing to the log.
  PrepareResult Prepare(std::string_view query) &&;
  // The connection itself, for a session that runs several statements on it.
  Lease TakeLease() && { return std::move(lease_); }

 private:
  friend Handle DbConnect();
  Lease lease_;
  Error error_;
};

Handle DbConnect();

// Runs the query. Its error is written to the log and returned with no rows. A statement that returns no rows
// (INSERT, UPDATE) gives its connection back at once.
QueryResult DbQuery(std::string_view query, std::span<const Arg> args);
template <typename... Args>
QueryResult DbQuery(std::string_view query, const Args&... args) {
  std::array<Arg, sizeof...(Args)> bound{Arg(args)...};
  return DbQuery(query, std::span<const Arg>(bound));
}

// Runs the query at once; its error, or "no rows", shows when the row is read. Writes nothing to the log.
Row DbQueryRow(std::string_view query, std::span<const Arg> args);
template <typename... Args>
Row DbQueryRow(std::string_view query, const Args&... args) {
  std::array<Arg, sizeof...(Args)> bound{Arg(args)...};
  return DbQueryRow(query, std::span<const Arg>(bound));
}

// Prepares a statement for the caller to execute any number of times until it closes it. An error is written
// to the log and returned.
PrepareResult PrepareData(std::string_view query);

// Number of rows the query returns, read to the end. A query error is written to the log twice (once by
// DbQuery) and returned with the count 0.
RowCount DbNumRows(std::string_view query, std::span<const Arg> args);
template <typename... Args>
RowCount DbNumRows(std::string_view query, const Args&... args) {
  std::array<Arg, sizeof...(Args)> bound{Arg(args)...};
  return DbNumRows(query, std::span<const Arg>(bound));
}

// Writes the error's text as one log line when there is an error.
void DbCheckErr(const Error& error);

}  // namespace qvdb
