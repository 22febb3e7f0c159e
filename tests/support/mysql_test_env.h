// Shared set-up of the tests that run against the MariaDB of scripts/services.sh.
#pragma once

#include <cstdlib>
#include <string>

#include "qvdb/qvdb.h"
#include "qvlogger/log.h"
#include "settings/settings.h"
#include "support/store_testing.h"

namespace qvdb_testing {

// Points qvdb at the store named by the QV_MYSQL_* environment. False, with the reason, when no store was
// started for this run (the caller skips); a store that was started but does not answer fails the tests.
inline bool InitializeFromEnvironment(std::string& why, unsigned pool_idle = 64) {
  if (!std::getenv("QV_MYSQL_PORT")) {
    why = "no MariaDB for this run: start scripts/services.sh and source its env file";
    return false;
  }
  settings::Settings all;
  if (!settings::LoadFromEnvironment(all, why)) return false;
  all.mysql.pool_idle = pool_idle;
  all.mysql.request_timeout = all.mysql.io_timeout;  // as store_testing::LoadStoreSettings
  qvdb::Initialize(all.mysql);
  return true;
}

// Sends the process log to a file of its own for the life of the object.
using LogCapture = store_testing::LogCapture;

}  // namespace qvdb_testing
