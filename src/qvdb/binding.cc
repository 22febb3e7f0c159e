/*
 * Binds the arguments and result columns of prepared MySQL statements into a connection's reused
 * scratch vectors, and reads off trailing results so the connection can take its next command.
 * BindArgs points each bind at the Arg's own storage, so the Args must live until execution ends.
 * BindResults lays out every text column in one shared buffer sized from the stored result's
 * longest values. ExecuteDiscardingRows chains binding, execution and draining, and records the
 * run's outcome on the connection.
 */
#include "qvdb/binding.h"

#include <string>

namespace qvdb {

Error BindArgs(Connection& connection, MYSQL_STMT* stmt, std::span<const Arg> args) {
  unsigned long expected = mysql_stmt_param_count(stmt);
  // A count mismatch is returned with code 0, which Connection::Note ignores, so it never marks
  // the connection for a reset.
  if (expected != args.size()) {
    return Error(0, "expected " + std::to_string(expected) + " arguments, got " + std::to_string(args.size()));
  }
  // With no placeholders nothing is bound and the library is not called.
  if (args.empty()) return Error();
  std::vector<MYSQL_BIND>& binds = connection.params;
  // assign zeroes every bind, so the fields this loop leaves unset, such as length and is_null,
  // stay null pointers and the text length comes from buffer_length.
  binds.assign(args.size(), MYSQL_BIND{});
  for (size_t i = 0; i < args.size(); ++i) {
    const Arg& arg = args[i];
    MYSQL_BIND& bind = binds[i];
    // The client library only reads argument buffers, so the const_casts never lead to a write.
    switch (arg.kind()) {
      case Arg::Kind::kNull:
        // A NULL argument needs no buffer.
        bind.buffer_type = MYSQL_TYPE_NULL;
        break;
      case Arg::Kind::kInt:
        bind.buffer_type = MYSQL_TYPE_LONGLONG;
        bind.buffer = const_cast<int64_t*>(arg.int_value());
        break;
      case Arg::Kind::kUint:
        bind.buffer_type = MYSQL_TYPE_LONGLONG;
        // The unsigned flag keeps values above the signed 64-bit maximum from being read as
        // negative.
        bind.buffer = const_cast<uint64_t*>(arg.uint_value());
        bind.is_unsigned = 1;
        break;
      case Arg::Kind::kDouble:
        bind.buffer_type = MYSQL_TYPE_DOUBLE;
        bind.buffer = const_cast<double*>(arg.double_value());
        break;
      case Arg::Kind::kText:
        bind.buffer_type = MYSQL_TYPE_STRING;
        bind.buffer = const_cast<char*>(arg.text().data());
        bind.buffer_length = arg.text().size();
        break;
    }
  }
  if (mysql_stmt_bind_param(stmt, binds.data())) return LastError(stmt);
  return Error();
}

Error BindResults(Connection& connection, MYSQL_STMT* stmt, const MYSQL_FIELD* fields, unsigned count) {
  std::vector<ResultSlot>& slots = connection.slots;
  std::vector<MYSQL_BIND>& binds = connection.results;
  // Slots and binds are rebuilt for every result, one per column.
  slots.assign(count, ResultSlot{});
  binds.assign(count, MYSQL_BIND{});
  size_t text_bytes = 0;
  for (unsigned i = 0; i < count; ++i) {
    ResultSlot& slot = slots[i];
    MYSQL_BIND& bind = binds[i];
    switch (fields[i].type) {
      case MYSQL_TYPE_TINY:
      case MYSQL_TYPE_SHORT:
      case MYSQL_TYPE_INT24:
      case MYSQL_TYPE_LONG:
      case MYSQL_TYPE_LONGLONG:
      case MYSQL_TYPE_YEAR: {
        // Every integer width is fetched into a 64-bit slot with its unsigned flag kept, so a
        // TINYINT UNSIGNED holding 200 lands in number as 200.
        bool is_unsigned = fields[i].flags & UNSIGNED_FLAG;
        slot.kind = is_unsigned ? Field::Kind::kUint : Field::Kind::kInt;
        bind.buffer_type = MYSQL_TYPE_LONGLONG;
        bind.buffer = &slot.number;
        bind.is_unsigned = is_unsigned;
        break;
      }
      case MYSQL_TYPE_FLOAT:
      case MYSQL_TYPE_DOUBLE:
        slot.kind = Field::Kind::kDouble;
        bind.buffer_type = MYSQL_TYPE_DOUBLE;
        bind.buffer = &slot.real;
        break;
      default:
        // Room for the longest value of the stored result and the terminating NUL the library writes.
        slot.kind = Field::Kind::kText;
        // Only offsets are recorded here; for longest values of 5 and 3 bytes the offsets are 0
        // and 6 and the buffer is 10 bytes.
        slot.offset = text_bytes;
        text_bytes += fields[i].max_length + 1;
        bind.buffer_type = MYSQL_TYPE_STRING;
        bind.buffer_length = fields[i].max_length + 1;
        break;
    }
    // Every column gets its length, NULL and truncation flags, whatever its kind.
    bind.length = &slot.length;
    bind.is_null = &slot.is_null;
    bind.error = &slot.error;
  }
  connection.text_buffer.resize(text_bytes);
  // Pointers are set only after the resize, because resizing can move the buffer and leave earlier
  // pointers dangling.
  for (unsigned i = 0; i < count; ++i) {
    if (slots[i].kind == Field::Kind::kText) binds[i].buffer = connection.text_buffer.data() + slots[i].offset;
  }
  if (mysql_stmt_bind_result(stmt, binds.data())) return LastError(stmt);
  return Error();
}

Error DrainResults(MYSQL* mysql) {
  Error first;
  while (mysql_more_results(mysql)) {
    // A positive return is an error; only the first one is kept, and draining stops there.
    if (mysql_next_result(mysql) > 0) {
      if (!first) first = LastError(mysql);
      break;
    }
    // Freeing an unread result reads its rows off the connection.
    if (MYSQL_RES* result = mysql_use_result(mysql)) mysql_free_result(result);
  }
  return first;
}

Error DrainResults(MYSQL_STMT* stmt) {
  Error first;
  // A statement that failed to prepare or execute has no results to drain.
  while (mysql_stmt_more_results(stmt)) {
    if (mysql_stmt_next_result(stmt) > 0) {
      if (!first) first = LastError(stmt);
      break;
    }
    // Only a result with columns has rows to store and free; a status result has none.
    if (mysql_stmt_field_count(stmt) > 0) {
      mysql_stmt_store_result(stmt);
      mysql_stmt_free_result(stmt);
    }
  }
  return first;
}

Error ExecuteDiscardingRows(Connection& connection, MYSQL_STMT* stmt, std::span<const Arg> args) {
  if (Error error = BindArgs(connection, stmt, args)) return error;
  Error error;
  // When execution fails, nothing is stored or drained.
  if (mysql_stmt_execute(stmt)) {
    error = LastError(stmt);
  } else {
    // The first result's rows are stored and dropped before the trailing results are drained.
    if (mysql_stmt_field_count(stmt) > 0) {
      mysql_stmt_store_result(stmt);
      mysql_stmt_free_result(stmt);
    }
    error = DrainResults(stmt);
  }
  connection.Note(error);
  return error;
}

}  // namespace qvdb
