// One run of the 15-minute job as at a given time, with the stores of the environment: stands in for the
// scheduled run of one bidder instance in tests that run several at once.
//
//   rollup_once <seconds since the epoch>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

#include "qvdb/qvdb.h"
#include "qvmongo/connection.h"
#include "server/jobs/quarter_hour_rollup.h"
#include "settings/settings.h"

int main(int argc, char** argv) {
  settings::Settings config;
  std::string error;
  if (argc != 2 || !settings::LoadFromEnvironment(config, error)) {
    std::cerr << "usage: rollup_once <seconds since the epoch> " << error << "\n";
    return 2;
  }
  qvdb::Initialize(config.mysql);
  qvmongo::Initialize(config.mongo);
  jobs::RollUpQuarterHours(std::chrono::system_clock::from_time_t(std::atoll(argv[1])));
  return 0;
}
