// The cost of one VAST document: the whole video builder (fragments, the lookups answered in the process, the
// layout) against filling the same layout with fragments made beforehand. The ratio shows what the fragments
// cost over the one concatenation of the layout.
#include <benchmark/benchmark.h>

#include "../stores/ratio_reporter.h"
#include "qvvideoad/vast_testing.h"
#include "qvvideoad/vastxml.h"
#include "qvvideoad/video_layouts.h"

namespace {

using namespace vast_testing;

void BM_VideoDocument41(benchmark::State& state) {
  qvvideoad::VastLookups lookups("qvvAdv", "qvvCat");
  FillLookups(lookups);
  const qvvideoad::VastSetup setup = FixedSetup(lookups);
  const qvgetad::GetAd ad = OrdinaryAd();
  const qvrequest::RequestDetails details = Details();
  const openrtb25::Video video;
  for (auto _ : state) {
    qvvideoad::VastResult result = qvvideoad::GetVastXML(ad, nullptr, &video, details, "25abc_2026121410", "1",
                                                         "c0ffee", kPrice, UnusedRedis(), setup);
    benchmark::DoNotOptimize(result.vastxml.data());
  }
}
BENCHMARK(BM_VideoDocument41);

void BM_LayoutFill41(benchmark::State& state) {
  qvvideoad::VastFragments fragments;
  for (size_t i = 0; i < qvvideoad::kVastSlotCount; ++i) {
    fragments[static_cast<qvvideoad::VastSlot>(i)] = std::string(60, 'x');
  }
  const qvvideoad::VastLayout& layout = qvvideoad::VideoLayout(
      qvvideoad::VastVersion::k41, qvvideoad::VastCreative::kLinear, qvvideoad::VastDelivery::kInline);
  for (auto _ : state) {
    std::string document = layout.Fill(fragments);
    benchmark::DoNotOptimize(document.data());
  }
}
BENCHMARK(BM_LayoutFill41);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter(
      std::vector<std::pair<std::string, std::string>>{{"BM_VideoDocument41/", "BM_LayoutFill41/"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
