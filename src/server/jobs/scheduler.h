// An interval scheduler: jobs registered with a period run again and again for the life of the process.
//
// A job's first run is due one period after its registration. Each tick starts every due job (due once the
// current whole second has reached its next-run second) in a task of its own and sets its next run to the
// moment of that start plus the period. A run never waits for an earlier run of the same job, so runs may
// overlap. Run() ticks once a second for ever.
//
// The clock and the way a run is started are seams: tests give a clock they move by hand and start runs in
// place, then call Tick() themselves.
#pragma once

#include <chrono>
#include <functional>
#include <vector>

namespace jobs {

class Scheduler {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  // Starts one run of a job; by default in a detached thread of its own.
  using Launcher = std::function<void(std::function<void()>)>;

  explicit Scheduler(Clock clock = std::chrono::system_clock::now, Launcher launch = LaunchDetached);
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // Registers `job`, to run every `period`, the first time one period from now. `job` must catch its own
  // failures.
  void Every(std::chrono::seconds period, std::function<void()> job);

  // Starts the runs that are due now.
  void Tick();

  // Ticks once a second; never returns.
  [[noreturn]] void Run();

  static void LaunchDetached(std::function<void()> run);

 private:
  struct Job {
    std::chrono::seconds period;
    std::function<void()> run;
    std::chrono::system_clock::time_point last_run;
    std::chrono::system_clock::time_point next_run;
  };

  Clock clock_;
  Launcher launch_;
  std::vector<Job> jobs_;
};

}  // namespace jobs
