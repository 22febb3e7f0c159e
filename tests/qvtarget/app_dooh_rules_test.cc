/*
 * Checks app and digital out-of-home targeting calls through each family's Commander. Every case
 * copies a sample request, optionally changes it, reads a view from it and evaluates one call
 * against the expected Want. A side-by-side table runs one list of request categories through the
 * site, app and out-of-home category rules to set their operators apart. The last test runs
 * whole-ad passes over compiled limitations and checks which placements remain and in which order,
 * with and without cached programs.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "qvtarget/qvapp_target/app_target.h"
#include "qvtarget/qvapp_target/commander.h"
#include "qvtarget/qvdooh_target/commander.h"
#include "qvtarget/qvdooh_target/dooh_target.h"
#include "qvtarget/qvsite_target/commander.h"
#include "rule_table.h"

namespace {

using qvtarget_testing::Evaluate;
using qvtarget_testing::Want;

// The domain and bundle are in mixed case on purpose. The table expects the domain to match
// "games.example" with "==", and the bundle to match only in its exact case. The categories "IAB1"
// and "iab2" are expected to equal the listed IAB1,IAB2.
openrtb25::App SampleApp() {
  openrtb25::App app;
  app.Inventory.Publisher.emplace();
  app.Inventory.Publisher->Domain = "Games.Example";
  app.Inventory.Cat = {"IAB1", "iab2"};
  app.Bundle = "com.Example.Game";
  app.StoreURL = "https://store.example/app?id=1";
  app.Ver = "1.0.0";
  return app;
}

// The publisher categories IAB3 and IAB2 overlap the listed IAB1,IAB2 in IAB2 alone. That
// separates overlap from equality.
openrtb3::Dooh SampleDooh() {
  openrtb3::Dooh dooh;
  dooh.ID = "Screen-7";
  dooh.Pub.emplace();
  dooh.Pub->Cat = {"IAB3", "IAB2"};
  return dooh;
}

struct AppCase {
  std::string call;
  Want want;
  // A null change leaves the sample untouched.
  std::function<void(openrtb25::App&)> change = nullptr;
};

// Worked cases. AppCategory(IAB1,IAB2,=~) holds for IAB1,iab2, but the same list in the order
// IAB2,IAB1 does not. IAB1 alone does not equal the two-item request. A call without an operator
// is kMalformed for domain and id, but kFalse for categories. A missing publisher or an empty
// version fails even "!=".
TEST(AppRulesTest, Table) {
  const std::vector<AppCase> cases = {
      {"MAX_checkClient_AppPubDomain(games.example,==)", Want::kTrue},
      {"MAX_checkClient_AppPubDomain(games.example,=~)", Want::kFalse},
      {"MAX_checkClient_AppPubDomain(other.example,!=)", Want::kTrue},
      {"MAX_checkClient_AppPubDomain(other.example,!=)", Want::kFalse,
       [](openrtb25::App& a) { a.Inventory.Publisher.reset(); }},
      {"MAX_checkClient_AppPubDomain(games.example)", Want::kMalformed},
      {"MAX_checkClient_AppCategory(IAB1,IAB2,=~)", Want::kTrue},
      {"MAX_checkClient_AppCategory(IAB1,IAB2,!~)", Want::kFalse},
      {"MAX_checkClient_AppCategory(IAB2,IAB1,=~)", Want::kFalse},
      {"MAX_checkClient_AppCategory(IAB1,=~)", Want::kFalse},
      {"MAX_checkClient_AppCategory(IAB1,!~)", Want::kTrue},
      {"MAX_checkClient_AppCategory(IAB1,IAB2,==)", Want::kFalse},
      {"MAX_checkClient_AppCategory(=~)", Want::kFalse},  // no comma: the operator is the whole text
      {"MAX_checkClient_AppCategory(IAB1)", Want::kFalse},
      {"MAX_checkClient_AppCategory(x,!~)", Want::kFalse, [](openrtb25::App& a) { a.Inventory.Cat.Reset(); }},
      {"MAX_checkClient_Appid(com.Example.Game,==)", Want::kTrue},
      {"MAX_checkClient_Appid(com.example.game,==)", Want::kFalse},  // case counts
      {"MAX_checkClient_Appid(other, ' com.Example.Game ' ,==)", Want::kTrue},
      {"MAX_checkClient_Appid(com.example.game,!=)", Want::kTrue},
      {"MAX_checkClient_Appid(com.Example.Game,=~)", Want::kFalse},
      {"MAX_checkClient_Appid(com.Example.Game)", Want::kMalformed},
      {"MAX_checkClient_AppStoreUrl(https://store.example/app?id=1,==)", Want::kTrue},
      {"MAX_checkClient_AppVersion(1.0,==)", Want::kFalse},
      {"MAX_checkClient_AppVersion(1.0,!=)", Want::kTrue},
      {"MAX_checkClient_AppVersion(1.0,!=)", Want::kFalse, [](openrtb25::App& a) { a.Ver.clear(); }},
  };
  for (const AppCase& c : cases) {
    openrtb25::App app = SampleApp();
    if (c.change) c.change(app);
    // ReadApp takes the OpenRTB 3.0 app first and the 2.5 app second. Here only the 2.5 one is
    // given.
    const qvapp_target::AppView view = qvapp_target::ReadApp(nullptr, &app);
    EXPECT_EQ(Evaluate(qvrule::Family::kApp, c.call, qvapp_target::Commander(view)), c.want) << c.call;
  }
}

struct DoohCase {
  std::string call;
  Want want;
  std::function<void(openrtb3::Dooh&)> change = nullptr;
};

const auto kPubCat = [](std::vector<std::string> cat) {
  // The list is captured by value, so the change still holds it when a case runs it later.
  return [cat](openrtb3::Dooh& d) { d.Pub->Cat = qvjson::List<std::string>(cat); };
};

// For publisher categories, "=~" means any overlap and "!~" means none. "==" is ordered equality
// that ignores case: iab1,IAB2 equals, but IAB2,IAB1 does not. The unknown operator "<>" gives
// false rather than kMalformed. An empty list, or no publisher at all, fails.
TEST(DoohRulesTest, Table) {
  const std::vector<DoohCase> cases = {
      {"MAX_checkClient_DoohPubCat(IAB1,IAB2,=~)", Want::kTrue},  // IAB3, IAB2: an overlap
      {"MAX_checkClient_DoohPubCat(IAB1,IAB2,!~)", Want::kFalse},
      {"MAX_checkClient_DoohPubCat(IAB1,IAB2,!~)", Want::kTrue, kPubCat({"IAB3"})},
      {"MAX_checkClient_DoohPubCat(IAB1,IAB2,==)", Want::kFalse},
      {"MAX_checkClient_DoohPubCat(IAB1,IAB2,==)", Want::kTrue, kPubCat({"iab1", "IAB2"})},
      {"MAX_checkClient_DoohPubCat(IAB1,IAB2,==)", Want::kFalse, kPubCat({"IAB2", "IAB1"})},
      {"MAX_checkClient_DoohPubCat(IAB1,IAB2,!=)", Want::kTrue},
      {"MAX_checkClient_DoohPubCat(IAB1,IAB2,<>)", Want::kFalse},
      {"MAX_checkClient_DoohPubCat(IAB1,IAB2,=~)", Want::kFalse, kPubCat({})},
      {"MAX_checkClient_DoohPubCat(IAB1,!~)", Want::kFalse, [](openrtb3::Dooh& d) { d.Pub.reset(); }},
      {"MAX_checkClient_DoohPubCat(=~)", Want::kFalse},
      {"MAX_checkClient_DoohID(Screen-7,==)", Want::kTrue},  // a value with "-" stays whole
      {"MAX_checkClient_DoohID(' Screen-7 ',=~)", Want::kTrue},
      {"MAX_checkClient_DoohID(screen-7,==)", Want::kFalse},
      {"MAX_checkClient_DoohID(screen-7,!~)", Want::kTrue},
      {"MAX_checkClient_DoohID(Screen-7,!=)", Want::kFalse, [](openrtb3::Dooh& d) { d.ID.clear(); }},
      {"MAX_checkClient_DoohID(Screen-7)", Want::kMalformed},
  };
  for (const DoohCase& c : cases) {
    openrtb3::Dooh dooh = SampleDooh();
    if (c.change) c.change(dooh);
    // A fresh view is read from each changed copy, so no case sees another case's change.
    const qvdooh_target::DoohView view = qvdooh_target::ReadDooh(dooh);
    EXPECT_EQ(Evaluate(qvrule::Family::kDooh, c.call, qvdooh_target::Commander(view)), c.want) << c.call;
  }
}

// One list of request categories against the listed IAB1,IAB2: "=~" is ordered equality for site and app
// categories and an overlap for out-of-home ones; "==" is equality for out-of-home ones alone.
TEST(CategoryOperatorsTest, SiteAndAppAgainstDoohSideBySide) {
  // Each row gives the expected result for each of the three families, for one request list and
  // one operator.
  struct Row {
    std::vector<std::string> request;
    std::string op;
    Want site, app, dooh;
  };
  // Worked row: for IAB3,IAB2 with "!~", site and app are true because the list is not the ordered
  // IAB1,IAB2. The out-of-home rule is false because IAB2 overlaps.
  const std::vector<Row> rows = {
      {{"IAB1", "IAB2"}, "=~", Want::kTrue, Want::kTrue, Want::kTrue},
      {{"IAB2", "IAB1"}, "=~", Want::kFalse, Want::kFalse, Want::kTrue},
      {{"IAB3", "IAB2"}, "=~", Want::kFalse, Want::kFalse, Want::kTrue},
      {{"IAB3"}, "=~", Want::kFalse, Want::kFalse, Want::kFalse},
      {{"IAB3", "IAB2"}, "!~", Want::kTrue, Want::kTrue, Want::kFalse},
      {{"IAB1", "IAB2"}, "==", Want::kFalse, Want::kFalse, Want::kTrue},
      {{"IAB2", "IAB1"}, "!=", Want::kFalse, Want::kFalse, Want::kTrue},
  };
  for (const Row& row : rows) {
    const qvjson::List<std::string> cat(row.request);
    const std::string args = "(IAB1,IAB2," + row.op + ")";
    openrtb3::Site site;
    site.Cat = cat;
    // The site and app views are read from OpenRTB 3.0 objects only, with no 2.5 object.
    const qvsite_target::SiteView site_view = qvsite_target::ReadSite(&site, nullptr);
    EXPECT_EQ(
        Evaluate(qvrule::Family::kSite, "MAX_checkClient_SiteCategory" + args, qvsite_target::Commander(site_view)),
        row.site)
        << "site " << args << " " << row.request.size();
    openrtb3::App app;
    app.Inventory.Cat = cat;
    const qvapp_target::AppView app_view = qvapp_target::ReadApp(&app, nullptr);
    EXPECT_EQ(Evaluate(qvrule::Family::kApp, "MAX_checkClient_AppCategory" + args, qvapp_target::Commander(app_view)),
              row.app)
        << "app " << args;
    openrtb3::Dooh dooh = SampleDooh();
    dooh.Pub->Cat = cat;
    const qvdooh_target::DoohView dooh_view = qvdooh_target::ReadDooh(dooh);
    EXPECT_EQ(Evaluate(qvrule::Family::kDooh, "MAX_checkClient_DoohPubCat" + args, qvdooh_target::Commander(dooh_view)),
              row.dooh)
        << "dooh " << args;
  }
}

// With the 3.0 bundle "com.three" present, the 2.5 bundle does not count. Ad 1 passes, ad 2's
// Appid fails, and ad 3, which has only an out-of-home rule, still passes. With only the 2.5 app,
// placements 2 and 3 remain in their original order. The out-of-home pass keeps placements 1 and
// 2, because ad 3's DoohID does not match Screen-7.
TEST(AppDoohPassTest, ThreeOhAppWinsAndDoohPassesKeepOrder) {
  openrtb3::App app3;
  app3.Bundle = "com.three";
  const openrtb25::App app25 = SampleApp();
  qvgetad::AdRecords ads(3);
  ads[0].Placement_id = 1;
  ads[0].Compiledlimitation = "MAX_checkClient_Appid(com.three,==)";
  ads[1].Placement_id = 2;
  ads[1].Compiledlimitation = "MAX_checkClient_Appid(com.Example.Game,==) and MAX_checkClient_DoohID(Screen-7,==)";
  ads[2].Placement_id = 3;
  ads[2].Compiledlimitation = "MAX_checkClient_DoohID(other,==)";
  EXPECT_EQ(qvapp_target::CheckAppCriteria(&app3, &app25, ads).size(), 2u);  // ads 1 and 3
  const auto kept25 = qvapp_target::CheckAppCriteria(nullptr, &app25, ads);
  ASSERT_EQ(kept25.size(), 2u);
  EXPECT_EQ(kept25[0].Placement_id, 2);
  const auto kept_dooh = qvdooh_target::CheckDoohCriteria(SampleDooh(), ads);
  ASSERT_EQ(kept_dooh.size(), 2u);
  EXPECT_EQ(kept_dooh[1].Placement_id, 2);
  // Evaluating without cached programs must keep exactly the same ads in the same order.
  EXPECT_EQ(kept_dooh, qvdooh_target::CheckDoohCriteria(SampleDooh(), ads, {.cached_programs = false}));
}

}  // namespace
