// Shared set-up of the tests that run against the MariaDB of scripts/services.sh.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "qvdb/qvdb.h"
#include "qvlogger/log.h"
#include "settings/settings.h"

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
  qvdb::Initialize(all.mysql);
  return true;
}

// Sends the process log to a file of its own for the life of the object.
class LogCapture {
 public:
  LogCapture() {
    path_ = std::filesystem::temp_directory_path() /
            ("qvdb-test-" + std::to_string(getpid()) + "-" + std::to_string(counter_++) + ".log");
    std::string error;
    qvlogger::Open(path_.string(), error);
  }
  ~LogCapture() { std::filesystem::remove(path_); }

  // The messages of the lines written so far, without their date, time and source position.
  std::vector<std::string> Messages() const {
    std::vector<std::string> messages;
    std::ifstream in(path_);
    for (std::string line; std::getline(in, line);) {
      size_t at = line.find(": ", 20);
      messages.push_back(at == std::string::npos ? line : line.substr(at + 2));
    }
    return messages;
  }

 private:
  static inline int counter_ = 0;
  std::filesystem::path path_;
};

}  // namespace qvdb_testing
