// The scheduled roll-up jobs of the bidder process.
//
//   std::thread(jobs::executeCronJob).detach();   // at start-up, before serving
//
// The 15-minute job first runs 15 minutes after the start, the hourly job an hour after it, each then one
// period after the start of its previous run.
#pragma once

namespace jobs {

// One run of the 15-minute job (quarter_hour_rollup.h) at the current time.
void processMongoCron();

// One run of the hourly job (hourly_report.h) at the current time.
void processMysqlCron();

// Registers both jobs on a scheduler and runs it; never returns.
[[noreturn]] void executeCronJob();

}  // namespace jobs
