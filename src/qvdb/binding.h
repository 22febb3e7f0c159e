// Binding arguments and result columns of prepared statements, and draining trailing results. Internal to qvdb.
#pragma once

#include <mysql.h>

#include <span>

#include "qvdb/arg.h"
#include "qvdb/connection.h"
#include "qvdb/error.h"

namespace qvdb {

// Binds `args` to the placeholders of the prepared `stmt`, using the connection's scratch space. Fails when
// their number differs from the statement's placeholders.
Error BindArgs(Connection& connection, MYSQL_STMT* stmt, std::span<const Arg> args);

// Binds the result columns of an executed and stored `stmt` to the connection's slots: integers and floating
// point as numbers, everything else (texts, DECIMAL, dates and times) as text sized to the longest value.
Error BindResults(Connection& connection, MYSQL_STMT* stmt, const MYSQL_FIELD* fields, unsigned count);

// Reads and drops every result that follows the current one (a CALL ends with a status result), so the
// connection is ready for its next command. Returns the first error met on the way.
Error DrainResults(MYSQL* mysql);
Error DrainResults(MYSQL_STMT* stmt);

// Binds `args` to the prepared `stmt`, runs it and reads past whatever rows and result sets it gives; the outcome
// of the run is noted on `connection` (a failure to bind is the caller's and is not).
Error ExecuteDiscardingRows(Connection& connection, MYSQL_STMT* stmt, std::span<const Arg> args);

}  // namespace qvdb
