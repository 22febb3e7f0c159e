#include "server/jobs/cron.h"

#include <chrono>

#include "qvdb/time_limit.h"
#include "server/jobs/hourly_report.h"
#include "server/jobs/quarter_hour_rollup.h"
#include "server/jobs/scheduler.h"

namespace jobs {

// The roll-ups' statements group and move many rows: they get the jobs' MySQL time limits, not the requests'.
void processMongoCron() {
  qvdb::JobTimeLimit long_calls;
  RollUpQuarterHours(std::chrono::system_clock::now());
}

void processMysqlCron() {
  qvdb::JobTimeLimit long_calls;
  ReportHours(std::chrono::system_clock::now());
}

void executeCronJob() {
  Scheduler scheduler;
  scheduler.Every(std::chrono::minutes(15), processMongoCron);
  scheduler.Every(std::chrono::hours(1), processMysqlCron);
  scheduler.Run();
}

}  // namespace jobs
