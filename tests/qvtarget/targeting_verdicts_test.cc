// The driver leaves out passes that cannot change a verdict (a family no candidate can be rejected in, a data or
// segment element met before): over a table of limitation texts and requests, it keeps exactly the ads, and logs
// exactly the lines, that running every pass of the request in order does.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "json/decode.h"
#include "qvtables/country_codes.h"
#include "qvtarget/family_passes.h"
#include "qvtarget/targeting.h"
#include "support/store_testing.h"

namespace qvtarget {
namespace {

class NoCodes : public qvtables::CountryCodes {
 public:
  std::string Convert(std::string_view, qvtables::CodeOrigin) const override { return ""; }
};

// Every pass the request's parts call for, in the driver's order, each element and segment every time it occurs.
void EveryPass(CandidateView& ads, const openrtb25::User* user, bool version3, const FamilyPasses& passes) {
  if (user == nullptr) return;
  auto in_version = [version3](const auto& pass, const auto* part, CandidateView& view) {
    version3 ? pass(part, nullptr, view) : pass(nullptr, part, view);
  };
  in_version(passes.user, user, ads);
  for (const openrtb25::Data& element : user->Data) {
    in_version(passes.data, &element, ads);
    for (const openrtb25::Segment& segment : element.Segment) in_version(passes.segment, &segment, ads);
  }
}

qvgetad::CandidateList EveryPass25(const qvgetad::CandidateList& list, const openrtb25::BidRequest& req,
                                   std::string_view cookie, const FamilyPasses& passes) {
  CandidateView ads(list);
  if (!cookie.empty()) passes.audience(cookie, ads);
  if (req.Device) passes.device(nullptr, &*req.Device, ads);
  if (req.Site) passes.site(nullptr, &*req.Site, ads);
  EveryPass(ads, req.User ? &*req.User : nullptr, false, passes);
  if (!req.Bcat.empty()) {
    openrtb25::Restrictions restrictions{req.Bcat, req.BAdv, req.BApp};
    passes.restrictions(nullptr, &restrictions, ads);
  }
  return qvrule::Keep(list, ads);
}

qvgetad::CandidateList EveryPass3(const qvgetad::CandidateList& list, const openrtb3::Request& req,
                                  std::string_view cookie, const FamilyPasses& passes) {
  CandidateView ads(list);
  if (!cookie.empty()) passes.audience(cookie, ads);
  const openrtb3::Context& context = req.Context;
  if (context.Device) passes.device(&*context.Device, nullptr, ads);
  if (context.Site) passes.site(&*context.Site, nullptr, ads);
  EveryPass(ads, context.User ? &*context.User : nullptr, true, passes);
  if (context.Restrictions) passes.restrictions(&*context.Restrictions, nullptr, ads);
  return qvrule::Keep(list, ads);
}

std::vector<int64_t> Ids(const qvgetad::CandidateList& ads) {
  std::vector<int64_t> ids;
  for (const qvgetad::GetAd& ad : ads) ids.push_back(ad.Ad_id);
  return ids;
}

class TargetingVerdictsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder_);
    std::ofstream(folder_ / "seg_fans.csv") << "viewer-1\nviewer-2\n";
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path folder_ =
      std::filesystem::temp_directory_path() / ("targeting-verdicts-" + std::to_string(getpid()));
  FamilyPasses passes_ = AllPasses(std::make_shared<const NoCodes>(),
                                   std::make_shared<const qvaudience_target::SegmentFiles>(folder_.string()));
};

TEST_F(TargetingVerdictsTest, SkippedPassesChangeNoVerdictAndNoLogLine) {
  // Limitation texts, one campaign each (two ads of a campaign where the text starts with "2x"), and the first ad
  // of the last campaign carries no call while its second carries a segment call: the first ad decides.
  const std::vector<std::string> texts = {
      "MAX_checkClient_Dataname(Provider,==)",
      "MAX_checkClient_Dataname(Provider,!=)",
      "MAX_checkClient_Dataname(provider,==)",  // case counts: another element
      "MAX_checkClient_Segmentname(sports,==)",
      "MAX_checkClient_Segmentname(sports,!=)",
      "MAX_checkClient_Segmentvalue(1,==)",
      "MAX_checkClient_Segmentvalue(2,!=)",
      "MAX_checkClient_Segmentname(sports,==) and MAX_checkClient_Segmentvalue(2,==)",
      "MAX_checkClient_Segmentname(,==)",  // an empty name is false
      "MAX_checkClient_Segment(fans,=~)",
      "MAX_checkClient_Segment(fans,!~) and MAX_checkClient_Dataname(Provider,==)",
      "MAX_checkClient_Gender(f,=~) and MAX_checkClient_Segmentname(news,==)",
      "MAX_checkClient_Gender(m,=~) and MAX_checkClient_Segmentvalue(1,!=)",
      " and ",                               // rejected by whichever pass runs first
      "MAX_checkClient_Segmentname",         // malformed: rejected and logged once
      "MAX_checkClient_Dataname(Provider)",  // no operator: rejected and logged once
      "MAX_checkNothing_Here(1,==)",         // a call of no family
      "true",
      "",
      "MAX_checkClient_Os(android,==) and MAX_checkClient_Segmentvalue(1,==)",
      "MAX_checkClient_BlockedCategory(IAB1,!~) and MAX_checkClient_Dataname(Other,!=)",
  };
  qvgetad::AdRecords records;
  for (size_t i = 0; i < texts.size(); ++i) {
    qvgetad::GetAd ad;
    ad.Ad_id = static_cast<int64_t>(records.size());
    ad.Placement_id = static_cast<int64_t>(i);
    ad.Compiledlimitation = texts[i];
    records.push_back(ad);
  }
  qvgetad::GetAd first, second;  // one campaign: the first ad passes everywhere, the second would fail segments
  first.Ad_id = static_cast<int64_t>(records.size());
  first.Placement_id = 999;
  second = first;
  second.Ad_id = first.Ad_id + 1;
  second.Compiledlimitation = "MAX_checkClient_Segmentname(nothing,==)";
  records.push_back(first);
  records.push_back(second);
  const qvgetad::CandidateList list(records);

  // User parts where skipping or merging could go wrong: repeated elements and segments, equal names with other
  // values, equal values with other names, names in other cases, empty names, an element repeated after others.
  const std::vector<std::string> users = {
      R"({"gender":"f","data":[{"name":"Provider","segment":[{"name":"sports","value":"1"},{"name":"sports","value":"1"}]},
          {"name":"Provider","segment":[{"name":"sports","value":"2"}]}]})",
      R"({"data":[{"name":"Provider","segment":[{"name":"sports","value":"1"}]},{"name":"provider"},
          {"name":"Provider","segment":[{"name":"news","value":"1"}]}]})",
      R"({"gender":"m","data":[{"id":"a","name":"Provider","segment":[{"id":"x","name":"sports","value":"1"}]},
          {"id":"b","name":"Provider","segment":[{"id":"y","name":"sports","value":"1"}]}]})",
      R"({"data":[{"name":"","segment":[{"name":"","value":""},{"name":"","value":"1"},{"value":""}]},{"name":""}]})",
      R"({"data":[{"name":"Provider","segment":[{"name":"Sports","value":"1"},{"name":"sports","value":"01"}]}]})",
      R"({"data":[{"name":"Provider"},{"name":"Provider"},{"name":"Other"}]})",
      R"({"data":[]})",
      R"({})",
  };
  for (const std::string cookie : {"", "viewer-1", "viewer-9"}) {
    for (const std::string& user : users) {
      const std::string body = R"({"id":"r","device":{"os":"android"},"bcat":["IAB2"],"user":)" + user + "}";
      openrtb25::BidRequest req25;
      ASSERT_TRUE(qvjson::Decode(body, req25).ok()) << body;
      openrtb3::Request req3;
      ASSERT_TRUE(
          qvjson::Decode(R"({"id":"r","context":{"restrictions":{"bcat":["IAB2"]},"user":)" + user + "}}", req3).ok());
      std::vector<std::string> want_log, got_log;
      qvgetad::CandidateList want25, got25, want3, got3;
      {
        store_testing::LogCapture log;
        want25 = EveryPass25(list, req25, cookie, passes_);
        want3 = EveryPass3(list, req3, cookie, passes_);
        want_log = log.Messages();
      }
      {
        store_testing::LogCapture log;
        got25 = Targeting(list, nullptr, &req25, cookie, passes_);
        got3 = Targeting(list, &req3, nullptr, cookie, passes_);
        got_log = log.Messages();
      }
      EXPECT_EQ(Ids(got25), Ids(want25)) << "cookie " << cookie << ", user " << user;
      EXPECT_EQ(Ids(got3), Ids(want3)) << "cookie " << cookie << ", user " << user;
      EXPECT_EQ(got_log, want_log) << "cookie " << cookie << ", user " << user;
      EXPECT_FALSE(want_log.empty());  // the malformed calls are logged either way
    }
  }
}

}  // namespace
}  // namespace qvtarget
