/*
 * Runs a statement on a leased connection and reads its client-stored result, through MYSQL_RES
 * rows without arguments or through a prepared statement whose values land in the connection's
 * result slots. Run calls Execute and closes at once when there is nothing to read; Next fetches
 * until the end or an error, then closes. Close alone frees, drains and gives the lease back.
 */
#include "qvdb/rows.h"

#include <mysql.h>

#include <string>

#include "qvdb/binding.h"
#include "qvdb/connection.h"

namespace qvdb {

Rows::Rows(Rows&& other) noexcept { MoveFrom(other); }

Rows& Rows::operator=(Rows&& other) noexcept {
  if (this != &other) {
    // Closing first returns this object's own connection before it takes over the other's.
    Close();
    MoveFrom(other);
  }
  return *this;
}

Rows::~Rows() { Close(); }

void Rows::MoveFrom(Rows& other) noexcept {
  lease_ = std::move(other.lease_);
  // Nulling the source's pointers, with its lease already empty, makes the source's destructor a
  // no-op.
  text_result_ = std::exchange(other.text_result_, nullptr);
  stmt_ = std::exchange(other.stmt_, nullptr);
  stmt_metadata_ = std::exchange(other.stmt_metadata_, nullptr);
  fields_ = std::exchange(other.fields_, nullptr);
  text_row_ = std::exchange(other.text_row_, nullptr);
  text_lengths_ = std::exchange(other.text_lengths_, nullptr);
  columns_ = std::exchange(other.columns_, 0);
  on_row_ = std::exchange(other.on_row_, false);
  error_ = std::move(other.error_);
}

Error Rows::Run(Lease lease, std::string_view query, std::span<const Arg> args, Rows& out) {
  out.lease_ = std::move(lease);
  if (!LeavesNoSessionState(query)) out.lease_.connection().NoteSessionChange();
  bool has_result = false;
  Error error = out.Execute(query, args, has_result);
  if (error) {
    out.lease_.connection().Note(error);
    // Execute may have set columns_ before a later step failed, such as BindResults; zero keeps
    // ColumnCount from reporting columns of a result that is gone.
    out.columns_ = 0;
  }
  // A statement without a result set (INSERT, UPDATE) has nothing to read.
  if (error || !has_result) out.Close();
  // When execution succeeded, a drain failure recorded by Close still fails the call.
  return error ? error : out.error_;
}

Error Rows::Execute(std::string_view query, std::span<const Arg> args, bool& has_result) {
  Connection& connection = lease_.connection();
  MYSQL* mysql = connection.handle();
  WatchedCalls watched(connection);
  if (args.empty()) {
    if (mysql_real_query(mysql, query.data(), query.size())) return LastError(mysql);
    text_result_ = mysql_store_result(mysql);
    // A null result with zero fields is a statement without a result set; with fields, storing the
    // rows failed.
    if (!text_result_) return mysql_field_count(mysql) ? LastError(mysql) : Error();
    fields_ = mysql_fetch_fields(text_result_);
    columns_ = mysql_num_fields(text_result_);
    has_result = true;
    return Error();
  }

  Error error;
  stmt_ = connection.Prepared(query, error);
  if (!stmt_) return error;
  if ((error = BindArgs(connection, stmt_, args))) return error;
  // Execution and storing short-circuit: a failed execute skips the store, and the store pulls
  // every row to the client.
  if (mysql_stmt_execute(stmt_) || mysql_stmt_store_result(stmt_)) return LastError(stmt_);
  const unsigned count = mysql_stmt_field_count(stmt_);
  if (count == 0) return Error();  // no result set
  stmt_metadata_ = mysql_stmt_result_metadata(stmt_);
  fields_ = stmt_metadata_ ? mysql_fetch_fields(stmt_metadata_) : nullptr;
  if (!fields_) return LastError(stmt_);
  columns_ = count;
  has_result = true;
  // Result buffers belong to the connection: FieldAt reads the fetched values from its slots and
  // text buffer.
  return BindResults(connection, stmt_, fields_, count);
}

bool Rows::Next() {
  // Cleared first so that after a false return Scan reports that there is no current row.
  on_row_ = false;
  if (text_result_) {
    text_row_ = mysql_fetch_row(text_result_);
    if (!text_row_) {
      Close();
      return false;
    }
    text_lengths_ = mysql_fetch_lengths(text_result_);
  } else if (stmt_) {
    int status = mysql_stmt_fetch(stmt_);
    if (status == MYSQL_NO_DATA) {
      Close();
      return false;
    }
    if (status != 0) {
      // Truncation cannot happen with buffers sized to the longest value; it is reported all the same.
      error_ = status == MYSQL_DATA_TRUNCATED ? Error(0, "column value truncated") : LastError(stmt_);
      lease_.connection().Note(error_);
      Close();
      return false;
    }
  } else {
    // Already closed, or the statement had no result set: no error is recorded.
    return false;
  }
  on_row_ = true;
  return true;
}

Field Rows::FieldAt(size_t index) const {
  Field field;
  if (text_result_) {
    // A null column pointer is SQL NULL; the default Field already has kind kNull.
    if (text_row_[index]) {
      field.kind = Field::Kind::kText;
      field.text = std::string_view(text_row_[index], text_lengths_[index]);
    }
    return field;
  }
  const Connection& connection = lease_.connection();
  const ResultSlot& slot = connection.slots[index];
  if (slot.is_null) return field;
  field.kind = slot.kind;
  switch (slot.kind) {
    case Field::Kind::kInt:
      field.int_value = static_cast<int64_t>(slot.number);
      break;
    case Field::Kind::kUint:
      field.uint_value = slot.number;
      break;
    case Field::Kind::kDouble:
      field.double_value = slot.real;
      break;
    default:
      // Text views point into the connection's shared buffer at the slot's offset; nothing is
      // copied.
      field.text = std::string_view(connection.text_buffer.data() + slot.offset, slot.length);
      break;
  }
  return field;
}

std::string_view Rows::ColumnName(size_t index) const {
  if (!fields_ || index >= columns_) return {};
  return std::string_view(fields_[index].name, fields_[index].name_length);
}

Error Rows::CountMismatch(size_t given) const {
  // Without a row, the missing row is reported rather than the count.
  if (!on_row_) return NotOnColumn(0);
  return Error(0,
               "expected " + std::to_string(columns_) + " destination arguments in Scan, not " + std::to_string(given));
}

Error Rows::NotOnColumn(size_t index) const {
  if (!on_row_) return Error(0, "Scan called without a current row");
  return Error(0, "column index " + std::to_string(index) + " out of range [0, " + std::to_string(columns_) + ")");
}

Error Rows::ConversionError(size_t index, const char* destination, const char* failure) const {
  std::string text = "Scan error on column index " + std::to_string(index) + ", name \"";
  text += ColumnName(index);
  text += "\": ";
  text += failure;
  text += " for ";
  text += destination;
  return Error(0, std::move(text));
}

void Rows::Close() {
  // An empty lease means Close already ran, which makes repeated calls do nothing.
  if (!lease_) return;
  on_row_ = false;
  Error drained = FreeAndDrain();
  lease_.connection().Note(drained);
  // A read error from Next stays the reported one; the drain error is kept only if none came
  // before.
  if (drained && !error_) error_ = std::move(drained);
  fields_ = nullptr;  // they belonged to the freed result
  lease_.Release();
}

Error Rows::FreeAndDrain() {
  WatchedCalls watched(lease_.connection());
  if (text_result_) {
    mysql_free_result(text_result_);
    text_result_ = nullptr;
  }
  if (stmt_) {
    if (stmt_metadata_) mysql_free_result(stmt_metadata_);
    stmt_metadata_ = nullptr;
    // The statement stays prepared on its connection for the next call of the same text.
    mysql_stmt_free_result(stmt_);
    return DrainResults(std::exchange(stmt_, nullptr));
  }
  // Statements without arguments run on the connection itself, whose trailing results are drained here.
  return DrainResults(lease_.connection().handle());
}

}  // namespace qvdb
