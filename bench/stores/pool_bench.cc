// A MySQL query through the connection pool against the same query on a connection of its own (opened for the
// call and closed after it), run against the MariaDB of scripts/services.sh:
//   scripts/services.sh start && . .services/env && build/release/bench/stores/stores_bench
// Prints Google Benchmark's table, then the ratio per-call / pooled for one thread and for eight; on a busy
// machine add --benchmark_repetitions=5 and the ratios use the medians.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "qvdb/qvdb.h"
#include "settings/settings.h"

namespace {

settings::MysqlSettings g_settings;

// The shape of the pipeline's lookups: one bound argument, one short row.
void RunQueries(benchmark::State& state) {
  int64_t i = 0, number = 0;
  std::string text;
  for (auto _ : state) {
    qvdb::Error err = qvdb::DbQueryRow("SELECT ?, 'exchange'", ++i).Scan(number, text);
    if (err) {
      state.SkipWithError(err.text().c_str());
      break;
    }
    benchmark::DoNotOptimize(number);
  }
}

void UsePool(unsigned idle) {
  settings::MysqlSettings s = g_settings;
  s.pool_idle = idle;
  qvdb::Initialize(s);
}

void BM_PerCallConnection(benchmark::State& state) {
  if (state.thread_index() == 0) UsePool(0);  // every connection closes after its call
  RunQueries(state);
}

void BM_PooledConnection(benchmark::State& state) {
  if (state.thread_index() == 0) UsePool(64);
  RunQueries(state);
}

BENCHMARK(BM_PerCallConnection)->UseRealTime()->Threads(1)->Threads(8);
BENCHMARK(BM_PooledConnection)->UseRealTime()->Threads(1)->Threads(8);

// Keeps the time per query of every run (or the median of repeated runs, --benchmark_repetitions) to print the
// ratios after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      std::string key = run.run_name.function_name + "/" + run.run_name.threads;
      if (run.run_type == Run::RT_Iteration) times_[key].push_back(run.GetAdjustedRealTime());
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") medians_[key] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const {
    for (const char* threads : {"threads:1", "threads:8"}) {
      double per_call = Median(std::string("BM_PerCallConnection/") + threads);
      double pooled = Median(std::string("BM_PooledConnection/") + threads);
      if (per_call <= 0 || pooled <= 0) continue;
      std::printf("%s: per-call %.1f us, pooled %.1f us per query; per-call / pooled = %.1f\n", threads,
                  per_call / 1e3, pooled / 1e3, per_call / pooled);
    }
  }

 private:
  // Nanoseconds per query; 0 when the benchmark did not run.
  double Median(const std::string& key) const {
    if (auto median = medians_.find(key); median != medians_.end()) return median->second;
    auto found = times_.find(key);
    if (found == times_.end() || found->second.empty()) return 0;
    std::vector<double> times = found->second;
    std::nth_element(times.begin(), times.begin() + static_cast<long>(times.size() / 2), times.end());
    return times[times.size() / 2];
  }

  std::map<std::string, std::vector<double>> times_;
  std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  settings::Settings all;
  if (!std::getenv("QV_MYSQL_PORT") || !settings::LoadFromEnvironment(all, error)) {
    std::fprintf(stderr, "needs the MariaDB of scripts/services.sh: source its env file first %s\n", error.c_str());
    return 2;
  }
  g_settings = all.mysql;
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
