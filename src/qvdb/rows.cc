#include "qvdb/rows.h"

#include <mysql.h>

#include <string>

#include "qvdb/binding.h"
#include "qvdb/connection.h"

namespace qvdb {

Rows::Rows(Rows&& other) noexcept { MoveFrom(other); }

Rows& Rows::operator=(Rows&& other) noexcept {
  if (this != &other) {
    Close();
    MoveFrom(other);
  }
  return *this;
}

Rows::~Rows() { Close(); }

void Rows::MoveFrom(Rows& other) noexcept {
  lease_ = std::move(other.lease_);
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
  Connection& connection = lease.connection();
  MYSQL* mysql = connection.handle();
  out.lease_ = std::move(lease);
  if (!LeavesNoSessionState(query)) connection.NoteSessionChange();
  if (args.empty()) {
    if (mysql_real_query(mysql, query.data(), query.size())) {
      Error error = LastError(mysql);
      connection.Note(error);
      out.Close();
      return error;
    }
    out.text_result_ = mysql_store_result(mysql);
    if (!out.text_result_) {
      Error error = mysql_field_count(mysql) ? LastError(mysql) : Error();
      connection.Note(error);
      out.Close();  // a statement without a result set (INSERT, UPDATE): nothing to read
      return error ? error : out.error_;
    }
    out.fields_ = mysql_fetch_fields(out.text_result_);
    out.columns_ = mysql_num_fields(out.text_result_);
    return Error();
  }

  Error error;
  out.stmt_ = connection.Prepared(query, error);
  if (!out.stmt_) {
    out.Close();
    return error;
  }
  if (!(error = BindArgs(connection, out.stmt_, args))) {
    if (mysql_stmt_execute(out.stmt_) || mysql_stmt_store_result(out.stmt_)) {
      error = LastError(out.stmt_);
    } else if (unsigned count = mysql_stmt_field_count(out.stmt_); count > 0) {
      out.stmt_metadata_ = mysql_stmt_result_metadata(out.stmt_);
      out.fields_ = out.stmt_metadata_ ? mysql_fetch_fields(out.stmt_metadata_) : nullptr;
      if (!out.fields_) {
        error = LastError(out.stmt_);
      } else {
        out.columns_ = count;
        error = BindResults(connection, out.stmt_, out.fields_, count);
      }
    } else {
      out.Close();  // no result set
      return out.error_;
    }
  }
  if (error) {
    connection.Note(error);
    out.columns_ = 0;
    out.Close();
  }
  return error;
}

bool Rows::Next() {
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
    return false;
  }
  on_row_ = true;
  return true;
}

Field Rows::FieldAt(size_t index) const {
  Field field;
  if (text_result_) {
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
  if (!lease_) return;
  on_row_ = false;
  Error drained;
  if (text_result_) {
    mysql_free_result(text_result_);
    text_result_ = nullptr;
  }
  if (stmt_) {
    if (stmt_metadata_) mysql_free_result(stmt_metadata_);
    stmt_metadata_ = nullptr;
    // The statement stays prepared on its connection for the next call of the same text.
    mysql_stmt_free_result(stmt_);
    drained = DrainResults(stmt_);
    stmt_ = nullptr;
  } else {
    // Statements without arguments run on the connection itself, whose trailing results are drained here.
    drained = DrainResults(lease_.connection().handle());
  }
  lease_.connection().Note(drained);
  if (drained && !error_) error_ = std::move(drained);
  fields_ = nullptr;  // they belonged to the freed result
  lease_.Release();
}

}  // namespace qvdb
