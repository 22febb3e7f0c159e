#include "qvrule/pass.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/store_testing.h"

namespace qvrule {
namespace {

// The regulations family has one rule; this one holds when its values text is "yes", and records its calls.
struct RegsCommander {
  bool MAX_checkClient_Regcoppa(const Command& command) const {
    calls->push_back(command.ValuesText());
    command.Operator();  // a call without operator is malformed
    return command.ValuesText() == "yes";
  }
  static constexpr std::array kRules = {&RegsCommander::MAX_checkClient_Regcoppa};
  std::vector<std::string>* calls;
};

qvgetad::GetAd Ad(int64_t id, int64_t campaign, std::string limitation) {
  qvgetad::GetAd ad;
  ad.Ad_id = id;
  ad.Placement_id = campaign;
  ad.Compiledlimitation = std::move(limitation);
  return ad;
}

// One pass over a whole list.
qvgetad::CandidateList PassOver(qvgetad::CandidateList ads, const RegsCommander& commander, PassOptions options = {}) {
  return OverList(std::move(ads), [&](CandidateView& view) { RunPass(view, Family::kRegs, commander, options); });
}

std::vector<int64_t> Ids(const qvgetad::CandidateList& ads) {
  std::vector<int64_t> ids;
  for (const auto& ad : ads) ids.push_back(ad.Ad_id);
  return ids;
}

constexpr const char* kYes = "MAX_checkClient_Regcoppa(yes,==)";
constexpr const char* kNo = "MAX_checkClient_Regcoppa(no,==)";

TEST(PassTest, VerdictsPerLimitation) {
  struct Case {
    std::string limitation;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"", true},
      {"true", true},
      {kYes, true},
      {kNo, false},
      {std::string(kNo) + " or " + kYes, false},  // " or " is " and "
      {std::string(kYes) + " and " + kYes, true},
      {"MAX_checkClient_Os(ios,==) and MAX_checkNobody_X(1,==)", true},  // other family, no family
      {std::string(kYes) + " and  " + kNo, true},                        // " MAX_checkClient_Regcoppa" names no rule
      {"max_checkclient_regcoppa(no,==)", true},                         // names are case-sensitive
      {" and ", false},
      {"TRUE", false},                           // a call without "("
      {std::string(kNo) + " and TRUE", false},   // false first: never reaches the malformed call
      {"MAX_checkClient_Regcoppa(yes)", false},  // no operator
  };
  for (bool cached : {true, false}) {
    for (const Case& c : cases) {
      std::vector<std::string> calls;
      RegsCommander commander{&calls};
      auto kept = PassOver({Ad(1, 1, c.limitation)}, commander, {.cached_programs = cached});
      EXPECT_EQ(kept.size(), c.kept ? 1u : 0u) << "'" << c.limitation << "' cached " << cached;
    }
  }
}

TEST(PassTest, TheFirstAdOfACampaignDecidesForAllOfItsAds) {
  std::vector<std::string> calls;
  RegsCommander commander{&calls};
  qvgetad::CandidateList ads = {Ad(1, 10, kNo), Ad(2, 20, kYes), Ad(3, 10, kYes), Ad(4, 20, kNo),
                                Ad(5, 30, ""),  Ad(6, 10, ""),   Ad(7, 20, kNo)};
  EXPECT_EQ(Ids(PassOver(ads, commander)), (std::vector<int64_t>{2, 4, 5, 7}));
  EXPECT_EQ(calls, (std::vector<std::string>{"no", "yes"}));  // one evaluation per campaign

  calls.clear();  // without the memo every ad is judged by its own text
  EXPECT_EQ(Ids(PassOver(ads, commander, {.memo = false})), (std::vector<int64_t>{2, 3, 5, 6}));
  EXPECT_EQ(calls.size(), 5u);
}

TEST(PassTest, AMalformedCallRejectsOnlyItsCampaignAndIsLoggedOnce) {
  store_testing::LogCapture log;
  std::vector<std::string> calls;
  RegsCommander commander{&calls};
  qvgetad::CandidateList ads = {
      Ad(1, 1, kYes), Ad(2, 2, "TRUE"), Ad(3, 3, kYes), Ad(4, 2, kYes), Ad(5, 4, "MAX_checkClient_Regcoppa(yes)"),
      Ad(6, 5, kYes)};
  EXPECT_EQ(Ids(PassOver(ads, commander)), (std::vector<int64_t>{1, 3, 6}));
  const std::vector<std::string> messages = log.Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "Error occured :  rule call without \"(\": TRUE  Recovered from panic");
  EXPECT_EQ(messages[1], "Error occured :  rule call MAX_checkClient_Regcoppa has no operator  Recovered from panic");
}

TEST(PassTest, KeptRecordsAreTheGivenOnesUnchanged) {
  std::vector<std::string> calls;
  RegsCommander commander{&calls};
  qvgetad::AdRecords records = {Ad(1, 1, kNo), Ad(2, 2, kYes), Ad(3, 3, kNo), Ad(4, 4, kYes)};
  records[3].Deal_id = "d1,d2";
  records[3].Matched_deal = "d2";
  const qvgetad::CandidateList ads(records);
  const qvgetad::CandidateList kept = PassOver(ads, commander);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0], records[1]);
  EXPECT_EQ(kept[1], records[3]);
  // The kept records are the list's own, shared rather than copied.
  EXPECT_EQ(&kept[0], &ads[1]);
  EXPECT_EQ(&kept[1], &ads[3]);
}

TEST(PassTest, EmptyListAndInputOrder) {
  std::vector<std::string> calls;
  RegsCommander commander{&calls};
  EXPECT_TRUE(PassOver({}, commander).empty());
  qvgetad::AdRecords ads;
  for (int64_t i = 0; i < 50; ++i) ads.push_back(Ad(i, i, i % 3 == 0 ? kNo : kYes));
  std::vector<int64_t> expected;
  for (int64_t i = 0; i < 50; ++i) {
    if (i % 3 != 0) expected.push_back(i);
  }
  EXPECT_EQ(Ids(PassOver(ads, commander)), expected);
}

TEST(ProgramTest, KeepsOwnedCallsAndTheFirstMalformedOne) {
  auto program = CompileLimitation(
      "MAX_checkClient_Os(ios,==) and MAX_checkNobody(1,==) or MAX_checkClient_Useragent(a (b, c),==) and "
      "MAX_checkClient_Regcoppa(1,==) and broken and MAX_checkGeo_City(USA|x,==)");
  ASSERT_EQ(program->steps.size(), 4u);
  EXPECT_EQ(program->steps[0].command.Name, "MAX_checkClient_Os");
  EXPECT_EQ(program->steps[1].command.Args, (std::vector<std::string>{"a (b, c)", "=="}));  // user-agent parser
  EXPECT_EQ(program->steps[2].rule.family, Family::kRegs);
  EXPECT_TRUE(program->steps[3].malformed);
  EXPECT_TRUE(program->Concerns(Family::kSite));  // the malformed call rejects in every family
  auto clean = CompileLimitation("MAX_checkClient_Os(ios,==)");
  EXPECT_TRUE(clean->Concerns(Family::kDevice));
  EXPECT_FALSE(clean->Concerns(Family::kSite));
  EXPECT_EQ(CachedProgram("MAX_checkClient_Os(ios,==)").get(), CachedProgram("MAX_checkClient_Os(ios,==)").get());
}

// The per-thread campaign table must never serve a campaign's earlier text: an edited limitation, or another
// campaign sharing the slot, gets the program of its own text.
TEST(ProgramTest, CampaignProgramFollowsTheText) {
  const std::string before = "MAX_checkClient_Os(ios,==)";
  const std::string after = "MAX_checkClient_Os(android,==)";
  EXPECT_EQ(CampaignProgram(7, before).get(), CachedProgram(before).get());
  EXPECT_EQ(CampaignProgram(7, before).get(), CachedProgram(before).get());
  EXPECT_EQ(CampaignProgram(7, after)->text, after);
  EXPECT_EQ(CampaignProgram(7, before)->text, before);
  for (int64_t campaign = 0; campaign < 5000; ++campaign) {  // every slot shared by several campaigns
    const std::string text = "MAX_checkClient_Ip(10.0.0." + std::to_string(campaign % 3) + ",==)";
    ASSERT_EQ(CampaignProgram(campaign, text)->text, text);
    ASSERT_EQ(CampaignProgram(campaign, after)->text, after);
  }
  EXPECT_EQ(CampaignProgram(7, "")->kind, LimitationKind::kAccept);
}

}  // namespace
}  // namespace qvrule
