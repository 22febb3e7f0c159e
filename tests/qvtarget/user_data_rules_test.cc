/*
 * Checks the user, data and segment rule families through the shared Evaluate helper, giving each
 * family's Commander the request values and comparing the verdict with Want (true, false or
 * malformed). The first two tests are tables that pair a call text with its verdict. The last one
 * runs the CheckDataCriteria, CheckSegmentCriteria and CheckUserCriteria passes directly over two
 * ads. It shows that a 3.0 element's text is read when present or not empty, and the 2.5 one
 * otherwise. It also shows that the user pass keeps the same ads with and without cached programs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvtarget/qvdata_target/commander.h"
#include "qvtarget/qvdata_target/data_target.h"
#include "qvtarget/qvsegment_target/commander.h"
#include "qvtarget/qvsegment_target/segment_target.h"
#include "qvtarget/qvuser_target/commander.h"
#include "qvtarget/qvuser_target/user_target.h"
#include "rule_table.h"

namespace {

using qvtarget_testing::Evaluate;
using qvtarget_testing::Want;

// Operator and value rules for the user family: "<>" is an unknown operator and gives false, while
// a call with no operator gives kMalformed rather than false.
TEST(UserRulesTest, Table) {
  openrtb25::User user;
  user.Gender = "f";
  user.Consent = "CO-Abc";
  user.BuyerUID = "Buyer-42";
  // With no consent or buyer ID set, "bare" shows what an unset field compares as; the table
  // expects false for its negated checks.
  openrtb25::User bare;  // no year of birth: "0"
  bare.Gender = "M";
  struct Case {
    const openrtb25::User* user;
    std::string call;
    Want want;
  };
  const std::vector<Case> cases = {
      {&user, "MAX_checkClient_Gender('M', 'F',=~)", Want::kTrue},
      {&user, "MAX_checkClient_Gender('M', 'F',!~)", Want::kFalse},
      {&user, "MAX_checkClient_Gender(F,==)", Want::kFalse},
      {&bare, "MAX_checkClient_Gender(m,!~)", Want::kFalse},
      {&user, "MAX_checkClient_useryob(1990,1991,!~)", Want::kTrue},  // "0" is not listed
      {&user, "MAX_checkClient_useryob(0,=~)", Want::kTrue},
      {&user, "MAX_checkClient_Consent(co-abc,=~)", Want::kTrue},  // a value with "-" stays whole
      {&bare, "MAX_checkClient_Consent(x,!~)", Want::kFalse},      // an empty consent
      {&user, "MAX_checkClient_Buyeruid(BUYER-42,==)", Want::kTrue},
      {&user, "MAX_checkClient_Buyeruid(buyer-42,=~)", Want::kFalse},
      {&user, "MAX_checkClient_Buyeruid(other,!=)", Want::kTrue},
      {&user, "MAX_checkClient_Buyeruid(other,' != ')", Want::kTrue},
      {&user, "MAX_checkClient_Gender(f,<>)", Want::kFalse},
      {&user, "MAX_checkClient_Gender(f)", Want::kMalformed},
      {nullptr, "MAX_checkClient_useryob(1990,!~)", Want::kFalse},
  };
  for (const Case& c : cases) {
    // The table's user goes in the second slot, the slot the 2.5 part takes in these passes, so
    // only 2.5 fields are read. A null user still builds a view, and the last case expects false
    // for it.
    const qvuser_target::UserView view = qvuser_target::ReadUser(nullptr, c.user);
    EXPECT_EQ(Evaluate(qvrule::Family::kUser, c.call, qvuser_target::Commander(view)), c.want) << c.call;
  }
}

// Each case runs through three families with the request text in the matching slot and an empty
// text in the others. All three must agree, so Dataname, Segmentname and Segmentvalue share one
// rule: a whole, case-sensitive comparison that is not trimmed and keeps commas.
TEST(DataAndSegmentRulesTest, WholeCaseSensitiveTexts) {
  const std::string name = "Provider, Inc";
  const std::string empty;
  struct Case {
    std::string call;
    const std::string* request;
    Want want;
  };
  const std::vector<Case> cases = {
      {"(Provider, Inc,==)", &name, Want::kTrue},  // compared whole, comma included
      {"('Provider, Inc',=~)", &name, Want::kTrue},
      {"(provider, inc,==)", &name, Want::kFalse},
      {"(provider, inc,!=)", &name, Want::kTrue},
      {"( Provider, Inc,==)", &name, Want::kFalse},  // not trimmed
      {"(x,!~)", &empty, Want::kFalse},
      {"(Provider, Inc,<>)", &name, Want::kFalse},
      {"(Provider)", &name, Want::kMalformed},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        Evaluate(qvrule::Family::kData, "MAX_checkClient_Dataname" + c.call, qvdata_target::Commander(*c.request)),
        c.want)
        << "data " << c.call;
    // The segment Commander takes the name first and the value second. The name cases fill the
    // first slot and leave the value empty, and the value cases do the reverse.
    EXPECT_EQ(Evaluate(qvrule::Family::kSegment, "MAX_checkClient_Segmentname" + c.call,
                       qvsegment_target::Commander(*c.request, empty)),
              c.want)
        << "segment name " << c.call;
    EXPECT_EQ(Evaluate(qvrule::Family::kSegment, "MAX_checkClient_Segmentvalue" + c.call,
                       qvsegment_target::Commander(empty, *c.request)),
              c.want)
        << "segment value " << c.call;
  }
}

TEST(UserDataPassTest, ThreeOhFieldsWinWhenNotEmpty) {
  qvgetad::AdRecords ads(2);
  ads[0].Placement_id = 1;
  ads[0].Compiledlimitation = "MAX_checkClient_Dataname(three,==) and MAX_checkClient_Segmentvalue(v25,==)";
  ads[1].Placement_id = 2;
  ads[1].Compiledlimitation = "MAX_checkClient_Dataname(two,==) and MAX_checkClient_Gender(f,=~)";
  openrtb25::Data data3, data25;
  data3.Name = "three";
  data25.Name = "two";
  // With the 3.0 name "three" present, only ad 0's Dataname(three) call can hold, so one ad
  // survives.
  EXPECT_EQ(qvdata_target::CheckDataCriteria(&data3, &data25, ads).size(), 1u);
  // With no 3.0 element, the 2.5 name "two" is read, and only ad 1 (placement 2) is left.
  EXPECT_EQ(qvdata_target::CheckDataCriteria(nullptr, &data25, ads).at(0).Placement_id, 2);
  openrtb25::Segment segment3, segment25;
  segment3.Name = "n";  // the value is empty in 3.0: the 2.5 value is read
  segment25.Value = "v25";
  // Ad 0's Segmentvalue(v25) holds on the 2.5 value, and ad 1 has no segment call, so both ads are
  // kept.
  EXPECT_EQ(qvsegment_target::CheckSegmentCriteria(&segment3, &segment25, ads).size(), 2u);
  openrtb25::User user;
  user.Gender = "m";
  // Gender "m" fails ad 1's Gender(f,=~), and ad 0 has no user call, so only placement 1 stays.
  const auto kept = qvuser_target::CheckUserCriteria(&user, nullptr, ads);
  // Turning off cached programs must not change which ads are kept.
  EXPECT_EQ(kept, qvuser_target::CheckUserCriteria(&user, nullptr, ads, {.cached_programs = false}));
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].Placement_id, 1);
}

}  // namespace
