/*
 * Keeps the registered jobs in a vector. On each Tick it reads the clock once, launches every job
 * whose next-run second has come, and sets that job's next run one period after the tick.
 */
#include "server/jobs/scheduler.h"

#include <exception>
#include <thread>
#include <utility>

#include "handoff/thread_name.h"
#include "qvlogger/log.h"

namespace jobs {

Scheduler::Scheduler(Clock clock, Launcher launch) : clock_(std::move(clock)), launch_(std::move(launch)) {}

void Scheduler::Every(std::chrono::seconds period, std::function<void()> job) {
  auto now = clock_();
  jobs_.push_back(Job{period, std::move(job), now, now + period});
}

void Scheduler::Tick() {
  using std::chrono::floor;
  using std::chrono::seconds;
  auto now = clock_();
  for (Job& job : jobs_) {
    // Comparing whole seconds lets a job due at 12:00:00.700 start at a tick at 12:00:00.200.
    if (floor<seconds>(now) < floor<seconds>(job.next_run)) continue;
    job.last_run = now;
    // Counted from the tick rather than from the previous next_run, so a late tick shifts all
    // later runs of the job.
    job.next_run = now + job.period;
    launch_(job.run);
  }
}

void Scheduler::Run() {
  handoff::NameThisThread("qv-cron");
  for (;;) {
    Tick();
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
}

void Scheduler::LaunchDetached(std::function<void()> run) {
  try {
    std::thread([run = std::move(run)] {
      handoff::NameThisThread("qv-job");
      run();
    }).detach();
  } catch (const std::exception& failure) {
    // No thread could be made: this run is lost, the next one comes a period later.
    QV_LOG("Error occured : ", failure.what(), " Recovered from panic");
  }
}

}  // namespace jobs
