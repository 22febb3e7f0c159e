// Decoding a ~2.5 KB OpenRTB 2.5 bid request: our decode into the full request tree, side by side with a
// RapidJSON DOM parse and a simdjson on-demand visit of every value of the same bytes, and our encode of the
// decoded tree. Prints, after the usual table, each CPU time as a ratio to the RapidJSON DOM parse; on a busy machine
// run it with --benchmark_repetitions=20 so the ratios compare the fastest repetitions.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <simdjson.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "json/decode.h"
#include "json/encode.h"
#include "openrtb/openrtb25/bid_request.h"

namespace {

// With repetitions, the fastest run is the one least disturbed by other work on the machine.
double Fastest(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }

const std::string& RequestBytes() {
  static const std::string bytes = [] {
    std::ifstream in(QV_SOURCE_DIR "/tests/openrtb/openrtb25/testdata/full_request.json");
    std::stringstream content;
    content << in.rdbuf();
    std::string text = content.str();
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }();
  return bytes;
}

void BM_OursDecodeFullTree(benchmark::State& state) {
  const std::string& bytes = RequestBytes();
  for (auto _ : state) {
    openrtb25::BidRequest request;
    auto result = qvjson::Decode(bytes, request);
    if (!result.ok()) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(request);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_OursDecodeFullTree)->ComputeStatistics("min", Fastest);

void BM_RapidJsonDomParse(benchmark::State& state) {
  const std::string& bytes = RequestBytes();
  for (auto _ : state) {
    rapidjson::Document document;
    document.Parse(bytes.data(), bytes.size());
    if (document.HasParseError()) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_RapidJsonDomParse)->ComputeStatistics("min", Fastest);

size_t Visit(simdjson::ondemand::value value) {
  size_t seen = 0;
  switch (value.type().value()) {
    case simdjson::ondemand::json_type::object:
      for (auto field : value.get_object()) {
        seen += field.unescaped_key().value().size();
        seen += Visit(field.value());
      }
      break;
    case simdjson::ondemand::json_type::array:
      for (auto element : value.get_array()) seen += Visit(element.value());
      break;
    case simdjson::ondemand::json_type::string:
      seen += value.get_string().value().size();
      break;
    case simdjson::ondemand::json_type::number:
      seen += static_cast<size_t>(value.get_double().value() != 0);
      break;
    case simdjson::ondemand::json_type::boolean:
      seen += value.get_bool().value() ? 1 : 0;
      break;
    case simdjson::ondemand::json_type::null:
      seen += value.is_null() ? 1 : 0;
      break;
  }
  return seen;
}

void BM_SimdjsonOnDemandVisit(benchmark::State& state) {
  simdjson::padded_string padded(RequestBytes());
  simdjson::ondemand::parser parser;
  for (auto _ : state) {
    simdjson::ondemand::document document = parser.iterate(padded);
    benchmark::DoNotOptimize(Visit(document.get_value().value()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * padded.size()));
}
BENCHMARK(BM_SimdjsonOnDemandVisit)->ComputeStatistics("min", Fastest);

void BM_OursEncodeFullTree(benchmark::State& state) {
  openrtb25::BidRequest request;
  if (!qvjson::Decode(RequestBytes(), request).ok()) state.SkipWithError("decode failed");
  std::string out;
  for (auto _ : state) {
    out.clear();
    if (qvjson::Encode(request, out) != qvjson::EncodeStatus::kOk) state.SkipWithError("encode failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_OursEncodeFullTree)->ComputeStatistics("min", Fastest);

// The console table, then every benchmark's time per iteration relative to the RapidJSON DOM parse: the
// fastest repetition's when run with repetitions, else the single run's.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      std::string name = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min") {
        times_[name] = run.GetAdjustedCPUTime();
        from_min_.insert(name);
      } else if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !from_min_.count(name)) {
        times_[name] = run.GetAdjustedCPUTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto base = times_.find("BM_RapidJsonDomParse");
    if (base == times_.end() || base->second <= 0) return;
    std::printf("\nTime relative to BM_RapidJsonDomParse (lower is faster):\n");
    for (const auto& [name, time] : times_) std::printf("  %-28s %.2f\n", name.c_str(), time / base->second);
  }

 private:
  std::map<std::string, double> times_;
  std::set<std::string> from_min_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::printf("request: %zu bytes\n", RequestBytes().size());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
