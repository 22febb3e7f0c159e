/*
 * Owns one prepared statement together with the leased connection it was prepared on. Prepare
 * fills an empty Stmt and Exec runs it any number of times. Close also runs on destruction and
 * move assignment; it closes the handle and then gives the lease back.
 */
#include "qvdb/statement.h"

#include <mysql.h>

#include <utility>

#include "qvdb/binding.h"
#include "qvdb/connection.h"

namespace qvdb {

Stmt::Stmt(Stmt&& other) noexcept : lease_(std::move(other.lease_)), stmt_(std::exchange(other.stmt_, nullptr)) {}

Stmt& Stmt::operator=(Stmt&& other) noexcept {
  if (this != &other) {
    Close();
    lease_ = std::move(other.lease_);
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

Stmt::~Stmt() { Close(); }

Error Stmt::Prepare(Lease lease, std::string_view query, Stmt& out) {
  Connection& connection = lease.connection();
  MYSQL* mysql = connection.handle();
  // The lease moves into out before anything can fail, so out.Close on an error gives the
  // connection back.
  out.lease_ = std::move(lease);
  if (!LeavesNoSessionState(query)) connection.NoteSessionChange();
  out.stmt_ = mysql_stmt_init(mysql);
  Error error;
  if (!out.stmt_) {
    error = LastError(mysql);
  } else {
    WatchedCalls watched(connection);
    if (mysql_stmt_prepare(out.stmt_, query.data(), query.size())) error = LastError(out.stmt_);
  }
  if (error) {
    connection.Note(error);
    out.Close();
  }
  return error;
}

Error Stmt::Exec(std::span<const Arg> args) {
  if (!stmt_) return Error(0, "statement is closed");
  WatchedCalls watched(lease_.connection());
  return ExecuteDiscardingRows(lease_.connection(), stmt_, args);
}

void Stmt::Close() {
  if (stmt_) mysql_stmt_close(std::exchange(stmt_, nullptr));
  lease_.Release();
}

}  // namespace qvdb
