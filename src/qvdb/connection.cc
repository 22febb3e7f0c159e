#include "qvdb/connection.h"

#include <errmsg.h>

namespace qvdb {
namespace {

// The client library's time limits are whole seconds; a limit below one second becomes one second.
unsigned WholeSeconds(std::chrono::milliseconds limit) {
  auto seconds = (limit.count() + 999) / 1000;
  return static_cast<unsigned>(seconds < 1 ? 1 : seconds);
}

bool LibraryReady() {
  // Not thread-safe in the client library, so done once, before the first connection of any thread.
  static const bool ready = mysql_library_init(0, nullptr, nullptr) == 0;
  return ready;
}

}  // namespace

std::unique_ptr<Connection> Connection::Open(const settings::MysqlSettings& settings, Error& error) {
  if (!LibraryReady()) {
    error = Error(CR_UNKNOWN_ERROR, "MySQL client library could not be initialised");
    return nullptr;
  }
  MYSQL* mysql = mysql_init(nullptr);
  if (!mysql) {
    error = Error(CR_OUT_OF_MEMORY, "MySQL client out of memory");
    return nullptr;
  }
  unsigned connect_timeout = WholeSeconds(settings.connect_timeout);
  unsigned io_timeout = WholeSeconds(settings.io_timeout);
  unsigned protocol = MYSQL_PROTOCOL_TCP;
  unsigned no_local_files = 0;  // a server must never be able to read our files (LOAD DATA LOCAL)
  my_bool no_reconnect = 0;     // a silent reconnect would lose the session state the caller relies on
  mysql_options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &connect_timeout);
  mysql_options(mysql, MYSQL_OPT_READ_TIMEOUT, &io_timeout);
  mysql_options(mysql, MYSQL_OPT_WRITE_TIMEOUT, &io_timeout);
  mysql_options(mysql, MYSQL_OPT_PROTOCOL, &protocol);
  mysql_options(mysql, MYSQL_OPT_LOCAL_INFILE, &no_local_files);
  mysql_options(mysql, MYSQL_OPT_RECONNECT, &no_reconnect);
  mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  // Multiple results: a stored procedure's CALL answers with its result set and then a status result.
  if (!mysql_real_connect(mysql, settings.host.c_str(), settings.user.c_str(), settings.password.c_str(),
                          settings.database.c_str(), settings.port, nullptr, CLIENT_MULTI_RESULTS)) {
    error = LastError(mysql);
    mysql_close(mysql);
    return nullptr;
  }
  return std::unique_ptr<Connection>(new Connection(mysql));
}

Connection::~Connection() { mysql_close(mysql_); }

Error LastError(MYSQL* mysql) { return Error(mysql_errno(mysql), mysql_error(mysql)); }

Error LastError(MYSQL_STMT* stmt) { return Error(mysql_stmt_errno(stmt), mysql_stmt_error(stmt)); }

}  // namespace qvdb
