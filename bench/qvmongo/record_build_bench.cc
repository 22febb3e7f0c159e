// What the bidder spends on the stored records of one rich bid request, per version: building the request record
// (the request written back as JSON, its parts built once and kept) and, after the answer, its response record;
// and escaping the answer's log line. On a busy machine run it with --benchmark_repetitions=20 and compare the
// fastest repetitions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "json/decode.h"
#include "qvlogger/log.h"
#include "qvmongo/save25.h"
#include "qvmongo/save3.h"

namespace {

double Fastest(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }

std::string TestData(const char* name) {
  std::ifstream in(std::string(QV_SOURCE_DIR "/tests/qvmongo/testdata/") + name);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

template <typename Request>
Request Decoded(const char* name) {
  Request request;
  if (!qvjson::Decode(TestData(name), request).ok()) std::abort();
  return request;
}

// The versions as the savers see them.
struct V25 {
  using Request = openrtb25::BidRequest;
  using Response = qvmongo::SerializeResponseData25;
  static constexpr const char* kRequest = "rich_request25.json";
  static const bson_t* Build(const Request& req, qvmongo::KeptRequest& kept) {
    return qvmongo::BuildRequestRecord25(req, 7, kept);
  }
};
struct V30 {
  using Request = openrtb3::Request;
  using Response = qvmongo::SerializeResponseData;
  static constexpr const char* kRequest = "rich_request3.json";
  static const bson_t* Build(const Request& req, qvmongo::KeptRequest& kept) {
    return qvmongo::BuildRequestRecord(req, 7, kept);
  }
};

// An answer map of the size the bidder writes for a banner bid.
const std::string& AnswerJson() {
  static const std::string json =
      R"({"bidid":"25650c1d2e3f405162738495a7_20213970","cur":"USD","id":"req-25-rich","seatbid":[{"bid":[{"adid":"42",)"
      R"("adm":")" +
      std::string(900, 'x') +
      R"(","adomain":["advertiser.example"],"cid":"7","crid":"42","h":250,"id":"1","impid":"1",)"
      R"("nurl":"https://dsp.example/win?id=25650c1d2e3f405162738495a7_20213970&price=${AUCTION_PRICE}","price":2.5,"w":300}],)"
      R"("seat":"7"}]})";
  return json;
}

template <typename V>
void BM_RequestRecord(benchmark::State& state) {
  const auto request = Decoded<typename V::Request>(V::kRequest);
  for (auto _ : state) {
    qvmongo::KeptRequest kept;
    kept.ID = qvmongo::ObjectId::New();
    kept.Datetime = "2021-03-09 07:15:00";
    const bson_t* document = V::Build(request, kept);
    if (document == nullptr) state.SkipWithError("not built");
    benchmark::DoNotOptimize(document);
    benchmark::DoNotOptimize(kept);
  }
}

template <typename V>
void BM_ResponseRecord(benchmark::State& state) {
  const auto request = Decoded<typename V::Request>(V::kRequest);
  qvmongo::KeptRequest kept;
  if (V::Build(request, kept) == nullptr) std::abort();
  const qvmongo::ObjectId objid = qvmongo::ObjectId::New();
  const std::string bid_id = "25" + objid.Hex() + "_20213970";
  bson_t* document = bson_new();
  for (auto _ : state) {
    bson_reinit(document);
    if (!qvmongo::BuildResponseDocument<typename V::Response>(document, bid_id, objid, 7, 42, kept, AnswerJson())) {
      state.SkipWithError("not built");
    }
    benchmark::DoNotOptimize(document);
  }
  bson_destroy(document);
}

void BM_AnswerLogLineEscape(benchmark::State& state) {
  std::string line;
  for (auto _ : state) {
    line.clear();
    qvlogger::AppendEscapedControls(line, AnswerJson());
    benchmark::DoNotOptimize(line);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * AnswerJson().size()));
}

BENCHMARK_TEMPLATE(BM_RequestRecord, V25)->ComputeStatistics("min", Fastest);
BENCHMARK_TEMPLATE(BM_ResponseRecord, V25)->ComputeStatistics("min", Fastest);
BENCHMARK_TEMPLATE(BM_RequestRecord, V30)->ComputeStatistics("min", Fastest);
BENCHMARK_TEMPLATE(BM_ResponseRecord, V30)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_AnswerLogLineEscape)->ComputeStatistics("min", Fastest);

}  // namespace

BENCHMARK_MAIN();
