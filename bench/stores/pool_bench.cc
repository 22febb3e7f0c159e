// A MySQL query through the connection pool against the same query on a connection of its own (opened for the
// call and closed after it), run against the MariaDB of scripts/services.sh:
//   scripts/services.sh start && . .services/env && build/release/bench/stores/stores_bench
// Prints Google Benchmark's table, then the ratio per-call / pooled for one thread and for eight; on a busy
// machine add --benchmark_repetitions=5 and the ratios use the medians.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/stores/ratio_reporter.h"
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
  bench::RatioReporter reporter({
      {"BM_PerCallConnection/threads:1", "BM_PooledConnection/threads:1"},
      {"BM_PerCallConnection/threads:8", "BM_PooledConnection/threads:8"},
  });
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
