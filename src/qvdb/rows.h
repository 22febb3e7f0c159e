// Result sets and single-row results of qvdb queries.
//
// A result keeps the connection of its query until it has been read to the end or released (Close, or its
// destruction); only then does the connection return to the pool. Rows are stored on the client when the query
// runs, so a slow reader never holds up the server.
//
// Scanning: a row is read into destinations by position, `rows.Scan(id, name, price)`, or column by column,
// `rows.ScanColumn(2, price)`, which is what a record declared as a field list expands into. Destinations are
// std::string, integers, double, NullString, NullInt64 and Skip (see field.h for what converts into what). A
// NULL reads as zero or empty (not Valid for the Null* types) for its own column only. Reading stops at the
// first column whose value does not fit its destination: the destinations before it are filled, it and the
// later ones keep their values, and the error names the column.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <type_traits>

#include "qvdb/arg.h"
#include "qvdb/error.h"
#include "qvdb/field.h"
#include "qvdb/pool.h"
#include "qvdb/values.h"

struct st_mysql_res;
struct st_mysql_stmt;
struct st_mysql_field;

namespace qvdb {

class Rows {
 public:
  Rows() = default;
  Rows(Rows&& other) noexcept;
  Rows& operator=(Rows&& other) noexcept;
  ~Rows();

  // Moves to the next row; false after the last one (or on a read error, see Err), and then the connection has
  // already gone back to the pool.
  bool Next();

  // Reads the current row into one destination per column, in column order.
  template <typename... Dest>
  Error Scan(Dest&&... dest) {
    static_assert(((std::is_lvalue_reference_v<Dest> || std::is_same_v<std::remove_cvref_t<Dest>, Skip>)&&...),
                  "Scan needs variables to store into");
    if (sizeof...(Dest) != columns_) return CountMismatch(sizeof...(Dest));
    size_t index = 0;
    Error error;
    (void)((error = ScanColumn(index++, dest), !error) && ...);
    return error;
  }

  // Reads column `index` of the current row into `dest`.
  template <typename T>
  Error ScanColumn(size_t index, T& dest) {
    if (!on_row_ || index >= columns_) return NotOnColumn(index);
    const char* failure = StoreField(FieldAt(index), dest);
    return failure ? ConversionError(index, DestinationName<T>(), failure) : Error();
  }

  size_t ColumnCount() const { return columns_; }
  std::string_view ColumnName(size_t index) const;

  // The error that ended the rows early, if any; empty after a complete read.
  const Error& Err() const { return error_; }

  // Drops the unread rows and gives the connection back. Safe to call more than once.
  void Close();

 private:
  friend class Handle;
  // Runs `query` on the leased connection: as it is when `args` is empty, else as a prepared statement with
  // `args` bound. On failure the lease is given back and the error returned.
  static Error Run(Lease lease, std::string_view query, std::span<const Arg> args, Rows& out);
  // Run's exchange with the server, within the calling thread's time limit; the connection stays leased. Sets
  // `has_result` when there are rows to read.
  Error Execute(std::string_view query, std::span<const Arg> args, bool& has_result);
  // Frees the result and drains what the server still sends after it, within the time limit.
  Error FreeAndDrain();

  Field FieldAt(size_t index) const;
  Error CountMismatch(size_t given) const;
  Error NotOnColumn(size_t index) const;
  Error ConversionError(size_t index, const char* destination, const char* failure) const;
  void MoveFrom(Rows& other) noexcept;

  Lease lease_;
  st_mysql_res* text_result_ = nullptr;  // statements without arguments
  st_mysql_stmt* stmt_ = nullptr;        // prepared statements
  st_mysql_res* stmt_metadata_ = nullptr;
  const st_mysql_field* fields_ = nullptr;
  char** text_row_ = nullptr;
  unsigned long* text_lengths_ = nullptr;
  size_t columns_ = 0;
  bool on_row_ = false;
  Error error_;
};

// The result of a query that reads at most one row. The query has already run; its error, or "no rows", shows
// when the row is read. Reading (or releasing) gives the connection back.
class [[nodiscard]] Row {
 public:
  Row(Rows rows, Error error) : rows_(std::move(rows)), error_(std::move(error)) {}

  // Reads the first row into the destinations as Rows::Scan does; without a row, every destination keeps its
  // value and the error is Error::NoRows(). The connection is released either way.
  template <typename... Dest>
  Error Scan(Dest&&... dest) {
    if (error_) return error_;
    if (!rows_.Next()) return rows_.Err() ? rows_.Err() : Error::NoRows();
    Error error = rows_.Scan(std::forward<Dest>(dest)...);
    rows_.Close();
    return error;
  }

  void Close() { rows_.Close(); }

 private:
  Rows rows_;
  Error error_;
};

}  // namespace qvdb
