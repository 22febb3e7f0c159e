#include "server/jobs/cron.h"

#include <chrono>

#include "server/jobs/hourly_report.h"
#include "server/jobs/quarter_hour_rollup.h"
#include "server/jobs/scheduler.h"

namespace jobs {

void processMongoCron() { RollUpQuarterHours(std::chrono::system_clock::now()); }

void processMysqlCron() { ReportHours(std::chrono::system_clock::now()); }

void executeCronJob() {
  Scheduler scheduler;
  scheduler.Every(std::chrono::minutes(15), processMongoCron);
  scheduler.Every(std::chrono::hours(1), processMysqlCron);
  scheduler.Run();
}

}  // namespace jobs
