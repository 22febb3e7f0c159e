/*
 * Turns each store's start-up outcome into one line that names the settings to check. MySQL is
 * tried by opening a connection and sorting its error code into login, database or reach problems.
 * MongoDB is tried by a server check, and Redis is judged from the PING already done.
 * StoreProblems gathers the lines in the order MySQL, Redis, MongoDB, and ReportStoreProblems
 * writes each one to the log and to standard error.
 */
#include "server/store_checks.h"

#include <errmsg.h>
#include <mysqld_error.h>

#include <future>
#include <optional>

#include "qvdb/qvdb.h"
#include "qvlogger/log.h"
#include "qvmongo/qvmongo.h"

namespace server {
namespace {

std::optional<std::string> MysqlProblem(const settings::MysqlSettings& mysql) {
  const qvdb::Handle handle = qvdb::DbConnect();
  const qvdb::Error& err = handle.error();
  if (!err) return std::nullopt;
  const std::string where = "MySQL at " + mysql.host + ":" + std::to_string(mysql.port);
  // Access-denied codes point at the user and password, and a refused or unknown database points
  // at the database and user. Every other code is reported as the server not being reached,
  // pointing at the host and port.
  switch (err.code()) {
    case ER_ACCESS_DENIED_ERROR:
    case ER_ACCESS_DENIED_NO_PASSWORD_ERROR:
      return where + " refused the login (" + err.text() + "): check QV_MYSQL_USER and QV_MYSQL_PASSWORD";
    case ER_DBACCESS_DENIED_ERROR:
    case ER_BAD_DB_ERROR:
      return where + " refused the database (" + err.text() + "): check QV_MYSQL_DATABASE and QV_MYSQL_USER";
    default:
      return where + " cannot be reached (" + err.text() + "): check QV_MYSQL_HOST and QV_MYSQL_PORT";
  }
}

std::optional<std::string> MongoProblem(const settings::MongoSettings& mongo) {
  const qvmongo::ServerCheck check = qvmongo::CheckServer();
  if (check.failure.empty()) return std::nullopt;
  const std::string where = "MongoDB at " + mongo.host;
  if (check.login_refused) {
    return where + " refused the login of Tavelund_DSP (" + check.failure + "): check QV_MONGO_PASSWORD";
  }
  return where + " cannot be reached (" + check.failure + "): check QV_MONGO_HOST";
}

std::optional<std::string> RedisProblem(const settings::RedisSettings& redis, const qvredis::Error& ping) {
  if (!ping) return std::nullopt;
  return "Redis at " + redis.address + " does not answer PING (" + ping.text() + "): check QV_REDIS_ADDRESS";
}

}  // namespace

std::vector<std::string> StoreProblems(const settings::Settings& config, const qvredis::Error& redis_ping) {
  // Side by side, so that two stores that do not answer cost the start one time limit, not two.
  auto mongo = std::async(std::launch::async, [&config] { return MongoProblem(config.mongo); });
  std::vector<std::string> lines;
  // The MongoDB check runs on its own thread while MySQL is tried here. The braced list is
  // evaluated left to right, so mongo.get() waits for that thread only after the MySQL and Redis
  // lines are made.
  for (std::optional<std::string> line :
       {MysqlProblem(config.mysql), RedisProblem(config.redis, redis_ping), mongo.get()}) {
    if (line) lines.push_back(std::move(*line));
  }
  return lines;
}

void ReportStoreProblems(const settings::Settings& config, const qvredis::Error& redis_ping) {
  for (const std::string& line : StoreProblems(config, redis_ping)) {
    QV_LOG(line);
    qvlogger::PrintErrorLine(line);
  }
}

}  // namespace server
