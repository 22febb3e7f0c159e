/*
 * Keeps one pooled MySQL connection for a series of statements. Open takes a lease and marks the
 * connection as changed. Exec prepares each distinct query text once and reuses the handle held in
 * statements_, while RunText sends plain text for QueryNumber and the transaction commands. Close
 * runs from the destructor and from move assignment; it closes the cached statements, rolls back
 * an open transaction and then gives the lease back, in that order.
 */
#include "qvdb/session.h"

#include <mysql.h>

#include <cstdlib>
#include <utility>

#include "qvdb/binding.h"
#include "qvdb/connection.h"
#include "qvdb/qvdb.h"

namespace qvdb {

Session Session::Open() {
  Session session;
  Handle handle = DbConnect();  // logs an opening failure
  session.error_ = handle.error();
  if (!session.error_) {
    session.lease_ = std::move(handle).TakeLease();
    // Transactions and named locks are what sessions are for: the connection is reset when it goes back.
    session.lease_.connection().NoteSessionChange();
  }
  return session;
}

// The moved-from map is only valid but unspecified, so it is cleared: its destructor must not
// close handles this session now owns. in_transaction_ is swapped to false for the same reason, so
// its Close rolls nothing back.
Session::Session(Session&& other) noexcept
    : lease_(std::move(other.lease_)),
      error_(std::move(other.error_)),
      in_transaction_(std::exchange(other.in_transaction_, false)),
      statements_(std::move(other.statements_)) {
  other.statements_.clear();
}

Session& Session::operator=(Session&& other) noexcept {
  if (this != &other) {
    Close();
    lease_ = std::move(other.lease_);
    error_ = std::move(other.error_);
    in_transaction_ = std::exchange(other.in_transaction_, false);
    statements_ = std::move(other.statements_);
    other.statements_.clear();
  }
  return *this;
}

Session::~Session() { Close(); }

void Session::Close() {
  for (auto& [query, stmt] : statements_) mysql_stmt_close(stmt);
  statements_.clear();
  Rollback();
  lease_.Release();
}

Error Session::Exec(std::string_view query, std::span<const Arg> args) {
  // With no lease, the opening error is returned when there is one, so a failed Open keeps
  // reporting its cause.
  if (!lease_) return error_ ? error_ : Error(0, "session is closed");
  MYSQL* mysql = lease_.connection().handle();
  WatchedCalls watched(lease_.connection());
  auto found = statements_.find(query);
  if (found == statements_.end()) {
    MYSQL_STMT* stmt = mysql_stmt_init(mysql);
    if (!stmt) return LastError(mysql);
    // A statement that fails to prepare is closed and not cached, so the same query is prepared
    // again on its next call.
    if (mysql_stmt_prepare(stmt, query.data(), query.size())) {
      Error error = LastError(stmt);
      mysql_stmt_close(stmt);
      lease_.connection().Note(error);
      return error;
    }
    found = statements_.emplace(std::string(query), stmt).first;
  }
  MYSQL_STMT* stmt = found->second;
  return ExecuteDiscardingRows(lease_.connection(), stmt, args);
}

Error Session::QueryNumber(std::string_view query, NullInt64& out) { return RunText(query, &out); }

Error Session::RunText(std::string_view query, NullInt64* first) {
  if (first) *first = NullInt64();
  if (!lease_) return error_ ? error_ : Error(0, "session is closed");
  MYSQL* mysql = lease_.connection().handle();
  WatchedCalls watched(lease_.connection());
  if (mysql_real_query(mysql, query.data(), query.size())) {
    Error error = LastError(mysql);
    lease_.connection().Note(error);
    return error;
  }
  MYSQL_RES* result = mysql_store_result(mysql);
  if (!result) {
    // A null result with no fields is a statement without rows, such as START TRANSACTION, and
    // counts as success.
    Error error = mysql_field_count(mysql) ? LastError(mysql) : Error();
    lease_.connection().Note(error);
    return error;
  }
  MYSQL_ROW row = mysql_fetch_row(result);
  if (first && row && mysql_num_fields(result) > 0 && row[0]) {
    first->Int64 = std::strtoll(row[0], nullptr, 10);
    first->Valid = true;
  }
  mysql_free_result(result);
  return DrainResults(mysql);
}

Error Session::Begin() {
  Error error = RunText("START TRANSACTION", nullptr);
  in_transaction_ = !error;
  return error;
}

Error Session::Commit() {
  Error error = RunText("COMMIT", nullptr);
  // Rollback runs while in_transaction_ is still true, since it returns at once when that flag is
  // false.
  if (error) Rollback();
  in_transaction_ = false;
  return error;
}

void Session::Rollback() {
  if (!in_transaction_ || !lease_) return;
  in_transaction_ = false;
  MYSQL* mysql = lease_.connection().handle();
  WatchedCalls watched(lease_.connection());
  if (mysql_query(mysql, "ROLLBACK") == 0) DrainResults(mysql);
}

}  // namespace qvdb
