/*
 * Tests the regulations and restrictions rule families through the shared Evaluate helper. A regs
 * Commander is built straight from a coppa integer, and a restrict Commander is built from a view
 * that ReadRestrictions makes from 3.0 and 2.5 restriction objects. The pass tests check that 3.0
 * data is preferred, that missing data keeps no coppa ad, and that the restrict pass drops blocked
 * or malformed ads in order, cached or not.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvtarget/qvregs_target/commander.h"
#include "qvtarget/qvregs_target/regs_target.h"
#include "qvtarget/qvrestrict_target/commander.h"
#include "qvtarget/qvrestrict_target/restrict_target.h"
#include "rule_table.h"
#include "support/store_testing.h"

namespace {

using qvtarget_testing::Evaluate;
using qvtarget_testing::Want;

// Coppa values read as integers: quotes are removed, but " 1", "yes" and an empty value all read
// 0. == over a list holds when any listed value equals coppa. Unknown operators give false and a
// missing operator is malformed.
TEST(RegsRulesTest, CoppaTable) {
  struct Case {
    int64_t coppa;
    std::string call;
    Want want;
  };
  const std::vector<Case> cases = {
      {1, "MAX_checkClient_Regcoppa(1,==)", Want::kTrue},
      {0, "MAX_checkClient_Regcoppa(1,==)", Want::kFalse},  // a regulations object without coppa
      {0, "MAX_checkClient_Regcoppa(1,!=)", Want::kTrue},
      {1, "MAX_checkClient_Regcoppa('1',=~)", Want::kTrue},
      {1, "MAX_checkClient_Regcoppa(0,!~)", Want::kTrue},
      {0, "MAX_checkClient_Regcoppa(1, 1,==)", Want::kTrue},   // " 1" reads 0, so 0 is listed
      {1, "MAX_checkClient_Regcoppa(2, 1,==)", Want::kFalse},  // and 1 is not
      {0, "MAX_checkClient_Regcoppa(yes,==)", Want::kTrue},
      {0, "MAX_checkClient_Regcoppa(,==)", Want::kTrue},
      {1, "MAX_checkClient_Regcoppa(1,<>)", Want::kFalse},
      {1, "MAX_checkClient_Regcoppa(1,===)", Want::kFalse},
      {1, "MAX_checkClient_Regcoppa(1)", Want::kMalformed},
  };
  for (const Case& c : cases) {
    // The commander is built from the coppa value alone, so each row needs no request object.
    EXPECT_EQ(Evaluate(qvrule::Family::kRegs, c.call, qvregs_target::Commander(c.coppa)), c.want)
        << c.call << " coppa " << c.coppa;
  }
}

// Only the 3.0 object has coppa 1, so the ad survives when it is given. The 2.5 object alone has
// coppa unset, and with neither object the ad is dropped.
TEST(RegsPassTest, ThreeOhThenTwoFiveThenZero) {
  openrtb3::Regulations regs3;
  regs3.Coppa = 1;
  openrtb25::Regulations regs25;
  // One default ad carrying only the limitation.
  qvgetad::AdRecords ads(1);
  ads[0].Compiledlimitation = "MAX_checkClient_Regcoppa(1,==)";
  EXPECT_EQ(qvregs_target::CheckRegsCriteria(&regs3, &regs25, ads).size(), 1u);
  EXPECT_EQ(qvregs_target::CheckRegsCriteria(nullptr, &regs25, ads).size(), 0u);
  EXPECT_EQ(qvregs_target::CheckRegsCriteria(nullptr, nullptr, ads).size(), 0u);
}

// Values against the request's bcat; the same table holds for badv and bapp.
TEST(RestrictRulesTest, BlockListTruthTable) {
  struct Case {
    std::vector<std::string> blocked;
    std::string args;
    Want want;
  };
  // A rule holds when the ad may run. =~ holds when no listed value is blocked, and !~ holds when
  // one is. == fails when the blocked list equals the listed values in the same order, and !=
  // holds then. Blocked entries and listed values are matched case-insensitively after spaces and
  // quotes are trimmed. An empty block list lets =~ hold. Unlike the device rules, the unknown
  // operators <> and === hold here, while a quoted ' =~ ' is trimmed to =~.
  const std::vector<Case> cases = {
      {{"iab2"}, "(IAB1,IAB2,=~)", Want::kFalse},
      {{"IAB3"}, "(IAB1,IAB2,=~)", Want::kTrue},
      {{"IAB3"}, "(IAB1,IAB2,!~)", Want::kFalse},
      {{" 'IAB2' "}, "(IAB1,IAB2,!~)", Want::kTrue},
      {{"IAB1", "IAB2"}, "(iab1, iab2,==)", Want::kFalse},  // equal lists
      {{"IAB2", "IAB1"}, "(iab1, iab2,==)", Want::kTrue},   // another order is not equal
      {{"IAB1"}, "(iab1, iab2,==)", Want::kTrue},
      {{"IAB1", "IAB2"}, "(iab1, iab2,!=)", Want::kTrue},
      {{"IAB2", "IAB1"}, "(iab1, iab2,!=)", Want::kFalse},
      {{"IAB1"}, "(IAB1,<>)", Want::kTrue},
      {{"IAB1"}, "(IAB1,===)", Want::kTrue},
      {{"IAB1"}, "(IAB1,' =~ ')", Want::kFalse},
      {{}, "(IAB1,=~)", Want::kTrue},
      {{"IAB1"}, "(IAB1)", Want::kTrue},  // no comma: "IAB1" is the operator, not two characters
      {{"=~"}, "(=~)", Want::kFalse},     // no comma: "=~" is both value and operator
      // A sub-category stays whole: IAB1-2 and IAB3 are both blocked names, IAB1 is not.
      {{"IAB1-2"}, "('IAB1-2,IAB3',=~)", Want::kFalse},
      {{"IAB3"}, "('IAB1-2,IAB3',=~)", Want::kFalse},
      {{"IAB1"}, "('IAB1-2,IAB3',=~)", Want::kTrue},
      {{"IAB1-2"}, "(IAB1-2,IAB3,!~)", Want::kTrue},
  };
  for (const Case& c : cases) {
    openrtb25::Restrictions restrictions;
    // All three lists get the same entries, so each rule name must give the same verdict on one
    // row.
    restrictions.Bcat = qvjson::List<std::string>(c.blocked);
    restrictions.Badv = restrictions.Bcat;
    restrictions.Bapp = restrictions.Bcat;
    const qvrestrict_target::RestrictView view = qvrestrict_target::ReadRestrictions(nullptr, &restrictions);
    const qvrestrict_target::Commander commander(view);
    for (const char* rule :
         {"MAX_checkClient_BlockedCategory", "MAX_checkClient_BlockedAdvertiser", "MAX_checkClient_BlockedApps"}) {
      EXPECT_EQ(Evaluate(qvrule::Family::kRestrict, rule + c.args, commander), c.want)
          << rule << c.args << " blocked " << c.blocked.size();
    }
  }
}

TEST(RestrictRulesTest, EachRuleReadsItsOwnListAndThreeOhListsWinWhenNotEmpty) {
  openrtb25::Restrictions restrictions25;
  // The category and apps lists are empty, so their rules hold. The advertiser match ignores case,
  // so Bad.Example is blocked.
  restrictions25.Badv = {"bad.example"};  // only badv: every category rule holds
  const qvrestrict_target::RestrictView view25 = qvrestrict_target::ReadRestrictions(nullptr, &restrictions25);
  const qvrestrict_target::Commander commander25(view25);
  EXPECT_EQ(Evaluate(qvrule::Family::kRestrict, "MAX_checkClient_BlockedCategory(IAB1,=~)", commander25), Want::kTrue);
  EXPECT_EQ(Evaluate(qvrule::Family::kRestrict, "MAX_checkClient_BlockedAdvertiser(Bad.Example,=~)", commander25),
            Want::kFalse);
  EXPECT_EQ(Evaluate(qvrule::Family::kRestrict, "MAX_checkClient_BlockedApps(Bad.Example,=~)", commander25),
            Want::kTrue);

  openrtb3::Restrictions restrictions3;
  // An explicitly empty 3.0 list does not win. A non-empty 3.0 list, like Bapp below, replaces the
  // 2.5 one.
  restrictions3.Bcat = qvjson::List<std::string>::Empty();
  restrictions3.Bapp = {"com.blocked"};
  restrictions25.Bcat = {"IAB1"};
  restrictions25.Bapp = {"com.other"};
  const qvrestrict_target::RestrictView view3 = qvrestrict_target::ReadRestrictions(&restrictions3, &restrictions25);
  const qvrestrict_target::Commander commander3(view3);
  EXPECT_EQ(Evaluate(qvrule::Family::kRestrict, "MAX_checkClient_BlockedCategory(IAB1,=~)", commander3),
            Want::kFalse);  // the 3.0 bcat is empty: the 2.5 one is read
  EXPECT_EQ(Evaluate(qvrule::Family::kRestrict, "MAX_checkClient_BlockedApps(com.blocked,=~)", commander3),
            Want::kFalse);
  EXPECT_EQ(Evaluate(qvrule::Family::kRestrict, "MAX_checkClient_BlockedApps(com.other,=~)", commander3), Want::kTrue);
}

// Expected survivors are ids 1 and 2. Ad 0 names the blocked IAB25-3. Ad 1 is kept because its
// Regcoppa call belongs to another family. Ad 2 is kept because IAB25 does not match the
// sub-category IAB25-3. Ad 3 is dropped because of its malformed word.
TEST(RestrictPassTest, DropsBlockedCampaignsInOrderCachedOrNot) {
  store_testing::LogCapture log;
  openrtb25::Restrictions restrictions;
  restrictions.Bcat = {"IAB25-3"};
  qvgetad::AdRecords ads(4);
  const std::vector<std::string> limitations = {
      "MAX_checkClient_BlockedCategory('IAB25-3','IAB26',=~)",
      "MAX_checkClient_BlockedCategory(IAB1,=~) and MAX_checkClient_Regcoppa(1,==)",
      "MAX_checkClient_BlockedCategory(IAB25,=~)",
      "MAX_checkClient_BlockedAdvertiser(x,=~) and nonsense",
  };
  for (size_t i = 0; i < ads.size(); ++i) {
    ads[i].Placement_id = static_cast<int64_t>(i);
    ads[i].Compiledlimitation = limitations[i];
  }
  const auto kept = qvrestrict_target::CheckRestrictCriteria(nullptr, &restrictions, ads);
  EXPECT_EQ(kept, qvrestrict_target::CheckRestrictCriteria(nullptr, &restrictions, ads, {.cached_programs = false}));
  std::vector<int64_t> ids;
  for (const auto& ad : kept) ids.push_back(ad.Placement_id);
  EXPECT_EQ(ids, (std::vector<int64_t>{1, 2}));
}

}  // namespace
