// A Redis GET and a MongoDB insert through the pooled connections of qvredis and qvmongo, against the same call
// on a connection opened for it and closed after it, run against the stores of scripts/services.sh:
//   scripts/services.sh start && . .services/env && build/release/bench/stores/cache_event_store_bench
// Prints Google Benchmark's table, then the ratio per-call / pooled for one thread and for eight.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/stores/ratio_reporter.h"
#include "json/fields.h"
#include "qvmongo/connection.h"
#include "qvmongo/insert.h"
#include "qvmongo/object_id.h"
#include "qvredis/redis_client.h"
#include "settings/settings.h"

namespace {

settings::Settings g_settings;

// A cache record as the ad searches keep them.
struct CachedAd {
  int64_t Adid = 0;
  int64_t Campaignid = 0;
  std::string Storagetype;

  QV_RECORD_FIELDS(CachedAd,
                   QV_FIELD(Adid, "Adid", qvjson::kAlways),
                   QV_FIELD(Campaignid, "Campaignid", qvjson::kAlways),
                   QV_FIELD(Storagetype, "Storagetype", qvjson::kAlways))
};

// A small stored document.
struct Event {
  qvmongo::ObjectId ID;
  std::string RequestID = "bench-request";
  int64_t Bidderid = 7;
  double Price = 1.5;

  static constexpr bool kStoredDocument = true;
  QV_RECORD_FIELDS(Event,
                   QV_FIELD(ID, "_id", qvjson::kAlways),
                   QV_FIELD(RequestID, "requestId", qvjson::kAlways),
                   QV_FIELD(Bidderid, "bidderid", qvjson::kAlways),
                   QV_FIELD(Price, "price", qvjson::kAlways))
};

const char kKey[] = "bench:cached-ad";
qvredis::RedisClient* g_cache = nullptr;  // set by the first thread before any thread starts its loop

void RedisGet(benchmark::State& state, unsigned pool_idle) {
  if (state.thread_index() == 0) {
    settings::RedisSettings s = g_settings.redis;
    s.pool_idle = pool_idle;  // 0: every connection closes after its call
    g_cache = &qvredis::Initialize(s);
    if (qvredis::Error err = g_cache->SetKey(kKey, CachedAd{12, 7, "html"}, std::chrono::minutes(10))) {
      state.SkipWithError(err.text().c_str());
    }
  }
  for (auto _ : state) {
    CachedAd ad;
    if (qvredis::Error err = g_cache->GetKey(kKey, ad)) {
      state.SkipWithError(err.text().c_str());
      break;
    }
    benchmark::DoNotOptimize(ad);
  }
}

void MongoInsert(benchmark::State& state, unsigned pool_max) {
  if (state.thread_index() == 0) {
    settings::MongoSettings s = g_settings.mongo;
    s.pool_max = pool_max;  // 0: every call opens a client of its own
    qvmongo::Initialize(s);
  }
  for (auto _ : state) {
    qvmongo::CollectionResult opened = qvmongo::MongoCollection("bench_events");
    if (opened.err || !qvmongo::InsertRecord(opened.collection, Event{qvmongo::ObjectId::New()})) {
      state.SkipWithError("insert failed: see the log lines above");
      break;
    }
  }
}

void BM_RedisGetPerCall(benchmark::State& state) { RedisGet(state, 0); }
void BM_RedisGetPooled(benchmark::State& state) { RedisGet(state, 64); }
void BM_MongoInsertPerCall(benchmark::State& state) { MongoInsert(state, 0); }
void BM_MongoInsertPooled(benchmark::State& state) { MongoInsert(state, 100); }

BENCHMARK(BM_RedisGetPerCall)->UseRealTime()->Threads(1)->Threads(8);
BENCHMARK(BM_RedisGetPooled)->UseRealTime()->Threads(1)->Threads(8);
BENCHMARK(BM_MongoInsertPerCall)->UseRealTime()->Threads(1)->Threads(8);
BENCHMARK(BM_MongoInsertPooled)->UseRealTime()->Threads(1)->Threads(8);

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  if (!std::getenv("QV_REDIS_PORT") || !std::getenv("QV_MONGO_PORT") ||
      !settings::LoadFromEnvironment(g_settings, error)) {
    std::fprintf(stderr, "needs the Redis and MongoDB of scripts/services.sh: source its env file first %s\n",
                 error.c_str());
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter({
      {"BM_RedisGetPerCall/threads:1", "BM_RedisGetPooled/threads:1"},
      {"BM_RedisGetPerCall/threads:8", "BM_RedisGetPooled/threads:8"},
      {"BM_MongoInsertPerCall/threads:1", "BM_MongoInsertPooled/threads:1"},
      {"BM_MongoInsertPerCall/threads:8", "BM_MongoInsertPooled/threads:8"},
  });
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
