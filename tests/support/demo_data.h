// Loads db/demo.sql (the demo exchange and its campaigns) into the MariaDB of scripts/services.sh.
#pragma once

#include <string>

#include "support/server_process.h"

namespace testsupport {

inline CommandResult LoadDemoData() {
  return RunCommand({"sh", "-c",
                     "MYSQL_PWD=\"$QV_MYSQL_PASSWORD\" mariadb --no-defaults -h 127.0.0.1 -P \"$QV_MYSQL_PORT\" -u "
                     "\"$QV_MYSQL_USER\" \"$QV_MYSQL_DATABASE\" < " QV_SOURCE_DIR "/db/demo.sql"});
}

}  // namespace testsupport
