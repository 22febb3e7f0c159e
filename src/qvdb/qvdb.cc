/*
 * Keeps the process-wide pool behind a published pointer and builds every query, prepare and
 * row-count call on DbConnect, which turns the pool's lease or opening error into a Handle whose
 * one-shot Query or Prepare hands the lease on.
 */
#include "qvdb/qvdb.h"

#include <memory>

#include "qvextrafunc/published.h"
#include "qvlogger/log.h"

namespace qvdb {
namespace {

// Read by every call without a lock; a call's lease holds on to the pool it came from.
qvextrafunc::Published<Pool>& CurrentPool() {
  // A function-local static is constructed once, on first use, even when threads race to it.
  static qvextrafunc::Published<Pool> pool;
  return pool;
}

}  // namespace

void Initialize(const settings::MysqlSettings& settings) { CurrentPool().Publish(std::make_shared<Pool>(settings)); }

Handle DbConnect() {
  Handle handle;
  const std::shared_ptr<Pool>& pool = CurrentPool().Read();
  if (!pool) {
    handle.error_ = Error(0, "MySQL access used before qvdb::Initialize");
  } else {
    handle.lease_ = pool->Acquire(handle.error_);
  }
  // The opening error is logged here once; Query and Prepare only pass it on.
  if (handle.error_) QV_LOG(handle.error_);
  return handle;
}

QueryResult Handle::Query(std::string_view query, std::span<const Arg> args) && {
  QueryResult result;
  if (error_) {
    result.err = error_;
  } else if ((result.err = Rows::Run(std::move(lease_), query, args, result.rows))) {
    // Run has already given the lease back; the Rows it half-filled is replaced by an empty one.
    result.rows = Rows();
  }
  return result;
}

PrepareResult Handle::Prepare(std::string_view query) && {
  PrepareResult result;
  result.err = error_ ? error_ : Stmt::Prepare(std::move(lease_), query, result.stmt);
  return result;
}

QueryResult DbQuery(std::string_view query, std::span<const Arg> args) {
  QueryResult result = DbConnect().Query(query, args);
  if (result.err) QV_LOG(result.err);
  return result;
}

Row DbQueryRow(std::string_view query, std::span<const Arg> args) {
  QueryResult result = DbConnect().Query(query, args);
  // Not logged: a Row's error, or "no rows", reaches the caller only through Row::Scan.
  return Row(std::move(result.rows), std::move(result.err));
}

PrepareResult PrepareData(std::string_view query) {
  PrepareResult result = DbConnect().Prepare(query);
  if (result.err) QV_LOG(result.err);
  return result;
}

RowCount DbNumRows(std::string_view query, std::span<const Arg> args) {
  QueryResult result = DbQuery(query, args);
  if (result.err) {
    QV_LOG(result.err);
    return RowCount{0, std::move(result.err)};
  }
  RowCount count;
  while (result.rows.Next()) ++count.count;
  count.err = result.rows.Err();
  return count;
}

void DbCheckErr(const Error& error) {
  if (error) QV_LOG(error);
}

}  // namespace qvdb
