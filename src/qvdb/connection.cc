#include "qvdb/connection.h"

#include <errmsg.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <string>

#include "qvdb/time_limit.h"

namespace qvdb {
namespace {

// Statements kept per connection. Texts built from request values (the banner size clause) make many distinct
// statements; past this number one is closed to make room.
constexpr size_t kMaxStatements = 64;

bool StartsWithWord(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(text[i])) != word[i]) return false;
  }
  return text.size() == word.size() || !std::isalnum(static_cast<unsigned char>(text[word.size()]));
}

bool ContainsWord(std::string_view text, std::string_view word) {
  for (size_t at = 0; at + word.size() <= text.size(); ++at) {
    if (StartsWithWord(text.substr(at), word) && (at == 0 || !std::isalnum(static_cast<unsigned char>(text[at - 1])))) {
      return true;
    }
  }
  return false;
}

// The ad server's search procedures, in upper case. They only read (the test stand-ins in db/fixtures also record
// each call in a table): no variables, temporary tables, locks or transactions, so a call leaves the session as
// it found it and keeps its prepared statement. A procedure not listed here may change the session.
constexpr std::string_view kSessionNeutralProcedures[] = {"GETAD", "GETNATIVEAD", "GETVIDEOAD", "GETAUDIOAD"};

// Whether `call` (what follows CALL) names a listed procedure, by its plain name in any case, and holds no user
// variable and no second statement.
bool CallsSessionNeutralProcedure(std::string_view call) {
  while (!call.empty() && std::isspace(static_cast<unsigned char>(call.front()))) call.remove_prefix(1);
  size_t name_end = 0;
  while (name_end < call.size() &&
         (std::isalnum(static_cast<unsigned char>(call[name_end])) || call[name_end] == '_' || call[name_end] == '$')) {
    ++name_end;
  }
  const std::string_view name = call.substr(0, name_end);
  bool listed = false;
  for (std::string_view procedure : kSessionNeutralProcedures) {
    listed = listed || (name.size() == procedure.size() && StartsWithWord(name, procedure));
  }
  return listed && call.find_first_of("@;") == std::string_view::npos;
}

// The client library's time limits are whole seconds; a limit below one second becomes one second.
unsigned WholeSeconds(std::chrono::milliseconds limit) {
  auto seconds = (limit.count() + 999) / 1000;
  return static_cast<unsigned>(seconds < 1 ? 1 : seconds);
}

// Runs the client library's connect within `limit`. The library's own connect limit is whole seconds; here the
// connect runs through its non-blocking interface, and the socket is cut once the limit has passed, which ends
// the handshake with a lost connection.
bool ConnectWithin(MYSQL* mysql, const settings::MysqlSettings& settings, std::chrono::milliseconds limit,
                   Error& error) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + limit;
  MYSQL* connected = nullptr;
  // Multiple results: a stored procedure's CALL answers with its result set and then a status result.
  int wait = mysql_real_connect_start(&connected, mysql, settings.host.c_str(), settings.user.c_str(),
                                      settings.password.c_str(), settings.database.c_str(), settings.port, nullptr,
                                      CLIENT_MULTI_RESULTS);
  bool cut = false;
  while (wait != 0) {
    const int socket = mysql_get_socket(mysql);
    pollfd polled{socket, 0, 0};
    if (wait & MYSQL_WAIT_READ) polled.events |= POLLIN;
    if (wait & MYSQL_WAIT_WRITE) polled.events |= POLLOUT;
    if (wait & MYSQL_WAIT_EXCEPT) polled.events |= POLLPRI;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    int timeout = cut ? -1 : static_cast<int>(std::max<decltype(left)>(left, 0));
    if (wait & MYSQL_WAIT_TIMEOUT) {
      const int own = static_cast<int>(mysql_get_timeout_value_ms(mysql));
      timeout = timeout < 0 ? own : std::min(timeout, own);
    }
    const int ready = poll(&polled, 1, timeout);
    if (ready < 0 && errno == EINTR) continue;
    int happened = 0;
    if (ready > 0) {
      if (polled.revents & (POLLIN | POLLERR | POLLHUP)) happened |= MYSQL_WAIT_READ;
      if (polled.revents & (POLLOUT | POLLERR | POLLHUP)) happened |= MYSQL_WAIT_WRITE;
      if (polled.revents & POLLPRI) happened |= MYSQL_WAIT_EXCEPT;
      happened &= wait;
    } else if (!cut && socket >= 0 && Clock::now() >= deadline) {
      shutdown(socket, SHUT_RDWR);  // the next wait ends at once, and the library fails the handshake
      cut = true;
      continue;
    } else {
      happened = MYSQL_WAIT_TIMEOUT;
    }
    wait = mysql_real_connect_cont(&connected, mysql, happened);
  }
  if (connected) return true;
  error = cut ? Error(CR_SERVER_LOST,
                      "MySQL did not answer within " + std::to_string(limit.count()) + " ms while connecting")
              : LastError(mysql);
  return false;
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
  const CallLimits limits = LimitsHere(settings);
  unsigned connect_timeout = WholeSeconds(limits.connect);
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
  // For the bounded connect; every later call uses the blocking interface, which the option leaves as it is.
  mysql_options(mysql, MYSQL_OPT_NONBLOCK, nullptr);
  if (!ConnectWithin(mysql, settings, limits.connect, error)) {
    mysql_close(mysql);
    return nullptr;
  }
  return std::unique_ptr<Connection>(new Connection(mysql, settings));
}

Connection::~Connection() {
  DropStatements();
  mysql_close(mysql_);
}

MYSQL_STMT* Connection::Prepared(std::string_view query, Error& error) {
  auto found = statements_.find(query);
  if (found != statements_.end()) return found->second;
  MYSQL_STMT* stmt = mysql_stmt_init(mysql_);
  if (!stmt) {
    error = LastError(mysql_);
    return nullptr;
  }
  // Sizes every text column's buffer to its longest value while the rows are stored.
  my_bool update_max_length = 1;
  mysql_stmt_attr_set(stmt, STMT_ATTR_UPDATE_MAX_LENGTH, &update_max_length);
  bool prepared = false;
  {
    WatchedCalls watched(*this);
    prepared = mysql_stmt_prepare(stmt, query.data(), query.size()) == 0;
  }
  if (!prepared) {
    error = LastError(stmt);
    mysql_stmt_close(stmt);
    Note(error);
    return nullptr;
  }
  if (statements_.size() >= kMaxStatements) {
    mysql_stmt_close(statements_.begin()->second);
    statements_.erase(statements_.begin());
  }
  statements_.emplace(std::string(query), stmt);
  return stmt;
}

void Connection::Note(const Error& error) {
  if (!error || error.IsNoRows() || error.code() == 0) return;  // this package's own: the connection is fine
  needs_reset_ = true;
  if (ServerUnreachable(error)) broken_ = true;
}

std::chrono::milliseconds Connection::CallLimit() const { return JobTimeLimit::Here() ? job_limit_ : request_limit_; }

bool Connection::Reset() {
  bool reset = false;
  {
    WatchedCalls watched(*this);
    reset = mysql_reset_connection(mysql_) == 0;
  }
  DropStatements();
  needs_reset_ = false;
  return reset;
}

bool Connection::StillOpen() const {
  char byte;
  ssize_t n = recv(mysql_get_socket(mysql_), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

void Connection::DropStatements() {
  for (auto& [query, stmt] : statements_) mysql_stmt_close(stmt);
  statements_.clear();
}

bool ServerUnreachable(const Error& error) {
  switch (error.code()) {
    case CR_CONNECTION_ERROR:
    case CR_CONN_HOST_ERROR:
    case CR_UNKNOWN_HOST:
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case CR_SERVER_HANDSHAKE_ERR:
    case CR_SERVER_LOST_EXTENDED:
      return true;
    default:
      return false;
  }
}

bool LeavesNoSessionState(std::string_view query) {
  while (!query.empty() && (std::isspace(static_cast<unsigned char>(query.front())) || query.front() == '(')) {
    query.remove_prefix(1);
  }
  if (StartsWithWord(query, "CALL")) return CallsSessionNeutralProcedure(query.substr(4));
  const bool plain = StartsWithWord(query, "SELECT") || StartsWithWord(query, "INSERT") ||
                     StartsWithWord(query, "UPDATE") || StartsWithWord(query, "DELETE") ||
                     StartsWithWord(query, "REPLACE");
  return plain && query.find('@') == std::string_view::npos && !ContainsWord(query, "LOCK") &&
         !ContainsWord(query, "TEMPORARY");
}

Error LastError(MYSQL* mysql) { return Error(mysql_errno(mysql), mysql_error(mysql)); }

Error LastError(MYSQL_STMT* stmt) { return Error(mysql_stmt_errno(stmt), mysql_stmt_error(stmt)); }

}  // namespace qvdb
