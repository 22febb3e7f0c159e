// The native search served from its in-process list cache, against the same search reading the procedure
// `getNativeAd` and decoding every row's parameters, run against the MariaDB of scripts/services.sh with the
// native test data (db/fixtures/native_search.sql; exchange 84, which no test counts calls of):
//   scripts/services.sh start && . .services/env && build/release/bench/stores/native_search_bench
// Prints Google Benchmark's table, then the ratio database / cached for one thread and for eight. The search's
// debug lines (the data-object texts) go to standard output between the rows of the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/stores/ratio_reporter.h"
#include "qvdb/qvdb.h"
#include "qvgetad_models/native_parameters.h"
#include "qvgetad_models/native_search.h"
#include "qvgetad_models/row_loop.h"
#include "qvlogger/log.h"
#include "settings/settings.h"

namespace {

using qvgetad::GetAd;

constexpr int64_t kExchange = 84;

qvgetad_models::NativeFmt MainImage() {
  qvgetad_models::NativeFmt fmt;
  fmt.titleLen = 25;
  fmt.imgW = 1200;
  fmt.imgH = 627;
  fmt.imgMime = "jpg,png";
  fmt.dataLen = 5;
  return fmt;
}

void BM_NativeSearchCached(benchmark::State& state) {
  const qvgetad_models::NativeFmt fmt = MainImage();
  for (auto _ : state) {
    qvgetad_models::AdSearchResult result =
        qvgetad_models::NativeSearch(fmt, kExchange, qvgetad_models::kNativeStorageType, 0, {});
    if (result.err || result.list.empty()) {
      state.SkipWithError("no native ads: are the test data loaded?");
      break;
    }
    benchmark::DoNotOptimize(result);
  }
}

// What a search without the cache does for every request: the procedure call, the row reads and the parameters.
void BM_NativeSearchDatabase(benchmark::State& state) {
  // clang-format off
  constexpr auto kColumns = std::tuple{
      &GetAd::Ad_id, &GetAd::Clientid, &GetAd::Clientname, &GetAd::Placement_id, &GetAd::Name, &GetAd::Storagetype,
      qvgetad_models::kDropColumn, &GetAd::Ext_bannertype, &GetAd::Imageurl, &GetAd::Width, &GetAd::Height,
      &GetAd::Weight, &GetAd::Url, &GetAd::Bannertext, &GetAd::Compiledlimitation, &GetAd::Revenue,
      &GetAd::Revenue_type, &GetAd::Campaign_weight, &GetAd::Pmp, &GetAd::Deal_id, &GetAd::Parameters,
      &GetAd::SecondRevenue};
  // clang-format on
  const qvgetad_models::NativeFmt fmt = MainImage();
  for (auto _ : state) {
    auto [rows, err] = qvdb::DbQuery(qvgetad_models::kGetNativeAdCall, *fmt.imgW, *fmt.imgH, *fmt.imgMime,
                                     qvgetad_models::kNativeStorageType, kExchange, 0);
    qvgetad::AdRecords list;
    if (!err) {
      err = qvgetad_models::ReadAds(rows, kColumns, [&](GetAd&& ad) {
        if (qvgetad_models::ApplyNativeParameters(ad)) list.push_back(std::move(ad));
      });
    }
    if (err || list.empty()) {
      state.SkipWithError("no native ads: are the test data loaded?");
      break;
    }
    benchmark::DoNotOptimize(list);
  }
}

BENCHMARK(BM_NativeSearchCached)->UseRealTime()->Threads(1)->Threads(8);
BENCHMARK(BM_NativeSearchDatabase)->UseRealTime()->Threads(1)->Threads(8);

}  // namespace

int main(int argc, char** argv) {
  settings::Settings config;
  std::string error;
  if (!std::getenv("QV_MYSQL_PORT") || !settings::LoadFromEnvironment(config, error)) {
    std::fprintf(stderr, "needs the MariaDB of scripts/services.sh: source its env file first %s\n", error.c_str());
    return 2;
  }
  qvdb::Initialize(config.mysql);
  qvlogger::Open("/dev/null", error);  // the rows the search drops are logged on every uncached read
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter({
      {"BM_NativeSearchDatabase/threads:1", "BM_NativeSearchCached/threads:1"},
      {"BM_NativeSearchDatabase/threads:8", "BM_NativeSearchCached/threads:8"},
  });
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
