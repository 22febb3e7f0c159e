// Prepared statements that the caller executes any number of times (PrepareData).
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "qvdb/arg.h"
#include "qvdb/error.h"
#include "qvdb/pool.h"

struct st_mysql_stmt;

namespace qvdb {

// Holds its connection from PrepareData until Close or destruction; one caller at a time.
class Stmt {
 public:
  Stmt() = default;
  Stmt(Stmt&& other) noexcept;
  Stmt& operator=(Stmt&& other) noexcept;
  ~Stmt();

  // Executes the statement with `args` bound to its placeholders. Rows it returns are read and dropped.
  template <typename... Args>
  Error Exec(const Args&... args) {
    std::array<Arg, sizeof...(Args)> bound{Arg(args)...};
    return Exec(std::span<const Arg>(bound));
  }
  Error Exec(std::span<const Arg> args);

  // Closes the statement and gives the connection back. Safe to call more than once.
  void Close();

 private:
  friend class Handle;
  static Error Prepare(Lease lease, std::string_view query, Stmt& out);

  Lease lease_;
  st_mysql_stmt* stmt_ = nullptr;
};

}  // namespace qvdb
