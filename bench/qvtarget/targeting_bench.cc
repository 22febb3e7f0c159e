// Targeting one impression: 1,000 candidate ads of 200 campaigns, each campaign with a limitation of several
// calls from several families, through the compiled programs of the process-wide cache, side by side with
// decoding a 2.5 request into the full request tree (the README's sample request, and the ~2.5 KB request of the
// JSON benchmark). Prints the ratios; the targeting of 1,000 ads should cost at most 20 decodes.
// BM_Targeting1000Ads is the whole stage: the verdicts and handing on the kept records (the list holds the
// search's shared records, so this narrows pointers); BM_DevicePassVerdicts the verdicts alone. Country codes come from
// a table in memory (as from the in-process cache of a warm bidder). BM_EveryFamily1000Ads runs every family the full
// request reaches (audience with a 100,000-id segment file, device, site, user, data, segments, regulations,
// restrictions) over limitation texts that call all of them. BM_ThousandSegments runs the full request with 1,000
// segments in its user's data (20 data elements of 50 segments each) over the texts of BM_Targeting1000Ads (no
// data or segment call) and over those of BM_EveryFamily1000Ads, with every segment distinct and with 20 distinct
// segments repeated (as data providers list the same segments): arguments 0, 1 and 2. Run with
// --benchmark_repetitions=10 on a busy machine.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "bench/stores/ratio_reporter.h"
#include "json/decode.h"
#include "openrtb/openrtb25/bid_request.h"
#include "qvtables/country_codes.h"
#include "qvtarget/family_passes.h"
#include "qvtarget/qvdevice_target/device_target.h"
#include "qvtarget/targeting.h"

namespace {

class MemoryCodes : public qvtables::CountryCodes {
 public:
  std::string Convert(std::string_view alpha3, qvtables::CodeOrigin) const override {
    static const std::map<std::string, std::string, std::less<>> table = {
        {"usa", "US"}, {"gbr", "GB"}, {"deu", "DE"}, {"fra", "FR"}, {"ind", "IN"}};
    auto it = table.find(alpha3);
    return it == table.end() ? "" : it->second;
  }
};

std::string ReadFile(const char* path) {
  std::ifstream in(path);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// The README's sample request (a banner impression, a site, a device with geo, a user).
const std::string& SampleRequest() {
  static const std::string bytes = ReadFile(QV_SOURCE_DIR "/db/samples/banner_request_25.json");
  return bytes;
}

// The ~2.5 KB request of the JSON benchmark, every object of the 2.5 model filled.
const std::string& FullRequest() {
  static const std::string bytes = ReadFile(QV_SOURCE_DIR "/tests/openrtb/openrtb25/testdata/full_request.json");
  return bytes;
}

// Limitation texts as an ad server writes them: device, geo, site, user and restriction calls mixed, each
// campaign's text its own. About half the campaigns fail the sample request in the device family.
std::string Limitation(int campaign) {
  const std::string n = std::to_string(campaign);
  switch (campaign % 5) {
    case 0:
      return "MAX_checkClient_Os('android','ios',=~) and MAX_checkGeo_Country('USA','GBR','DE',=~) and "
             "MAX_checkSite_Pageurl(news.example/" +
             n + ",=~) and MAX_checkClient_DeviceType(2,4,5,==)";
    case 1:
      return "MAX_checkGeo_Country(USA,CAN,=~) or MAX_checkClient_Buyeruid(viewer-" + n +
             ",!=) and "
             "MAX_checkClient_Useragent(Mozilla/5.0 (Windows NT 10.0; Win64; x64),!=) and "
             "MAX_checkClient_BlockedCategory(IAB1-2,IAB3,!~)";
    case 2:
      return "MAX_checkClient_DeviceType(2,==) and MAX_checkGeo_City(USA|new york,boston,chicago,==) and "
             "MAX_checkClient_Language(en,fr,==) and MAX_checkClient_Domain(site" +
             n + ".example,=~)";
    case 3:
      return "MAX_checkGeo_Latlong(-34,-33,150,152,==) and MAX_checkClient_OsVersion(ios|10,lt) and "
             "MAX_checkClient_Gender(f,=~) and MAX_checkClient_Appid(com.example." +
             n + ",==)";
    default:
      return "MAX_checkClient_Manufacture(apple,samsung,!=) and MAX_checkGeo_Country(FRA,IND,!~) and "
             "MAX_checkClient_Ip(203.0.113." +
             n + ",!=) and MAX_checkClient_Regcoppa(0,==)";
  }
}

// Texts that call every family the full request reaches; about half the campaigns fail it, in various families.
std::string EveryFamilyLimitation(int campaign) {
  const std::string n = std::to_string(campaign);
  switch (campaign % 5) {
    case 0:
      return "MAX_checkClient_Segment(sports,travel,=~) and MAX_checkClient_Os(android,ios,=~) and "
             "MAX_checkClient_SiteCategory(IAB12,IAB12-1,=~) and MAX_checkClient_BlockedCategory(IAB3,IAB25-2,=~)";
    case 1:
      return "MAX_checkClient_Domain(news.example.com,=~) and MAX_checkClient_Gender(f,=~) and "
             "MAX_checkClient_Dataname(Example Data,==) and MAX_checkClient_Segmentname(Travel,!=) and "
             "MAX_checkClient_Regcoppa(0,==)";
    case 2:
      return "MAX_checkSite_Pageurl(https://news.example.com/" + n +
             ",!=) and MAX_checkClient_useryob(1984,=~) and "
             "MAX_checkClient_BlockedAdvertiser(shop" +
             n + ".example,=~) and MAX_checkClient_Segment(sports,!~)";
    case 3:
      return "MAX_checkGeo_Country(DEU,FRA,=~) and MAX_checkClient_PubDomain(example.com,==) and "
             "MAX_checkClient_Buyeruid(b-" +
             n + ",!=) and MAX_checkClient_Segmentvalue(1,==)";
    default:
      return "MAX_checkClient_SiteMobile(0,==) and MAX_checkClient_Consent(x" + n +
             ",!~) and "
             "MAX_checkClient_BlockedCategory(IAB7-39,=~) and MAX_checkClient_Appid(com.example." +
             n + ",==)";
  }
}

qvgetad::CandidateList MakeCandidates(std::string (*limitation)(int)) {
  qvgetad::AdRecords list;
  for (int i = 0; i < 1000; ++i) {
    qvgetad::GetAd ad;
    ad.Ad_id = i;
    ad.Placement_id = i % 200;  // five ads per campaign, spread through the list
    ad.Compiledlimitation = limitation(i % 200);
    ad.Name = "ad " + std::to_string(i);
    ad.Imageurl = "https://cdn.example/" + std::to_string(i) + ".jpg";
    ad.Revenue = "1.5";
    list.push_back(ad);
  }
  return qvgetad::CandidateList(std::move(list));
}

const qvgetad::CandidateList& Candidates() {
  static const qvgetad::CandidateList ads = MakeCandidates(Limitation);
  return ads;
}

// A segment folder with the 100,000-id file of segment "travel" (the viewer in the middle of it) and a small one of
// "sports". Removed at exit.
struct SegmentFolder {
  SegmentFolder() {
    std::filesystem::create_directories(path);
    std::ofstream travel(path / "seg_travel.csv");
    for (int i = 0; i < 100000; ++i) travel << "viewer-" << i << ",1\r\n";
    std::ofstream(path / "seg_sports.csv") << "someone,1\n";
  }
  ~SegmentFolder() { std::filesystem::remove_all(path); }
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("targeting-bench-segments-" + std::to_string(getpid()));
};

void BM_DecodeSampleRequest(benchmark::State& state) {
  const std::string& bytes = SampleRequest();
  for (auto _ : state) {
    openrtb25::BidRequest request;
    if (!qvjson::Decode(bytes, request).ok()) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(request);
  }
}
BENCHMARK(BM_DecodeSampleRequest);

void BM_DecodeFullRequest(benchmark::State& state) {
  const std::string& bytes = FullRequest();
  for (auto _ : state) {
    openrtb25::BidRequest request;
    if (!qvjson::Decode(bytes, request).ok()) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(request);
  }
}
BENCHMARK(BM_DecodeFullRequest);

void BM_Targeting1000Ads(benchmark::State& state) {
  openrtb25::BidRequest request;
  if (!qvjson::Decode(SampleRequest(), request).ok()) state.SkipWithError("decode failed");
  const MemoryCodes codes;
  qvtarget::FamilyPasses passes;
  passes.device = [&codes](const openrtb3::Device* d3, const openrtb25::Device* d25, qvrule::CandidateView& ads) {
    qvdevice_target::CheckDeviceCriteria(d3, d25, ads, codes);
  };
  size_t kept = 0;
  qvgetad::CandidateList ads;
  for (auto _ : state) {
    state.PauseTiming();
    ads = Candidates();  // the search's list as a cache hit hands it out, outside the measured time
    state.ResumeTiming();
    ads = qvtarget::Targeting(std::move(ads), nullptr, &request, "", passes);
    kept = ads.size();
    benchmark::DoNotOptimize(ads);
  }
  state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(BM_Targeting1000Ads);

// Every family's pass over `candidates` for `request` and the viewer in the middle of segment "travel".
void TargetAllFamilies(benchmark::State& state, const openrtb25::BidRequest& request,
                       const qvgetad::CandidateList& candidates) {
  static const SegmentFolder folder;
  const qvtarget::FamilyPasses passes =
      qvtarget::AllPasses(std::make_shared<const MemoryCodes>(),
                          std::make_shared<const qvaudience_target::SegmentFiles>(folder.path.string()));
  size_t kept = 0;
  qvgetad::CandidateList ads;
  for (auto _ : state) {
    state.PauseTiming();
    ads = candidates;
    state.ResumeTiming();
    ads = qvtarget::Targeting(std::move(ads), nullptr, &request, "viewer-50000", passes);
    kept = ads.size();
    benchmark::DoNotOptimize(ads);
  }
  state.counters["kept"] = static_cast<double>(kept);
}

void BM_EveryFamily1000Ads(benchmark::State& state) {
  openrtb25::BidRequest request;
  if (!qvjson::Decode(FullRequest(), request).ok()) state.SkipWithError("decode failed");
  static const qvgetad::CandidateList candidates = MakeCandidates(EveryFamilyLimitation);
  TargetAllFamilies(state, request, candidates);
}
BENCHMARK(BM_EveryFamily1000Ads);

enum ThousandSegments { kNoSegmentCalls, kDistinct, kRepeated };

// The full request with 1,000 segments in 20 data elements; `kind` > kNoSegmentCalls texts call the segment rules.
void BM_ThousandSegments(benchmark::State& state) {
  const auto kind = static_cast<ThousandSegments>(state.range(0));
  openrtb25::BidRequest request;
  if (!qvjson::Decode(FullRequest(), request).ok()) state.SkipWithError("decode failed");
  request.User->Data.clear();
  for (int d = 0; d < 20; ++d) {
    openrtb25::Data element;
    element.ID = "dp-" + std::to_string(d);
    element.Name = kind == kRepeated ? "Example Data" : "Provider " + std::to_string(d);
    for (int s = 0; s < 50; ++s) {
      const int n = kind == kRepeated ? s % 20 : d * 50 + s;
      element.Segment.push_back(
          openrtb25::Segment{"seg-" + std::to_string(n), "Segment " + std::to_string(n), std::to_string(n % 3), {}});
    }
    request.User->Data.push_back(std::move(element));
  }
  static const qvgetad::CandidateList plain = MakeCandidates(Limitation);
  static const qvgetad::CandidateList every = MakeCandidates(EveryFamilyLimitation);
  TargetAllFamilies(state, request, kind == kNoSegmentCalls ? plain : every);
}
BENCHMARK(BM_ThousandSegments)->ArgName("case")->Arg(kNoSegmentCalls)->Arg(kDistinct)->Arg(kRepeated);

// The device pass alone over a view of the same list: the verdicts without moving any record.
void BM_DevicePassVerdicts(benchmark::State& state) {
  openrtb25::BidRequest request;
  if (!qvjson::Decode(SampleRequest(), request).ok()) state.SkipWithError("decode failed");
  const MemoryCodes codes;
  const qvgetad::CandidateList& ads = Candidates();
  for (auto _ : state) {
    qvrule::CandidateView view(ads);
    qvdevice_target::CheckDeviceCriteria(nullptr, &*request.Device, view, codes);
    benchmark::DoNotOptimize(view);
  }
}
BENCHMARK(BM_DevicePassVerdicts);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter({{"BM_Targeting1000Ads/", "BM_DecodeSampleRequest/"},
                                 {"BM_DevicePassVerdicts/", "BM_DecodeSampleRequest/"},
                                 {"BM_Targeting1000Ads/", "BM_DecodeFullRequest/"},
                                 {"BM_DevicePassVerdicts/", "BM_DecodeFullRequest/"},
                                 {"BM_EveryFamily1000Ads/", "BM_DecodeFullRequest/"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
