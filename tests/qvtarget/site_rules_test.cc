/*
 * Tests the site family of rules. Each row reads a view of a fresh sample site through ReadSite
 * and judges one call with a site Commander. The rows cover domains and publisher, categories
 * compared as ordered lists, page addresses as whole texts with commas, and flags read as
 * integers. Further tests cover the verdicts with no site, how a 3.0 site's members feed the view,
 * and that a pass gives the same ads with or without cached programs.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "qvtarget/qvsite_target/commander.h"
#include "qvtarget/qvsite_target/site_target.h"
#include "rule_table.h"
#include "support/store_testing.h"

namespace qvsite_target {
namespace {

using qvtarget_testing::Evaluate;
using qvtarget_testing::Want;

openrtb25::Site SampleSite() {
  openrtb25::Site site;
  // The mixed-case domain lets the rows show that matching ignores case. The quoted, spaced
  // category is trimmed to IAB2 before it is compared, and the page address contains a comma.
  site.Inventory.Domain = "News.Example";
  site.Inventory.Cat = {"iab1", " 'IAB2' "};
  site.Inventory.PageCat = {"IAB3"};
  site.Inventory.Publisher.emplace();
  site.Inventory.Publisher->Domain = "Pub.Example";
  site.Page = "https://News.Example/a,b?x=1";
  site.Ref = "https://ref.example/";
  site.Mobile = 1;
  return site;
}

struct Case {
  std::string call;
  Want want;
  std::function<void(openrtb25::Site&)> change = nullptr;
};

void Check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    openrtb25::Site site = SampleSite();
    if (c.change) c.change(site);
    const SiteView view = ReadSite(nullptr, &site);
    EXPECT_EQ(Evaluate(qvrule::Family::kSite, c.call, Commander(view)), c.want)
        << c.call << " wanted " << qvtarget_testing::ToText(c.want);
  }
}

// Returns a change that replaces the site categories with the given list, which may be empty.
const auto kCat = [](std::vector<std::string> cat) {
  return [cat](openrtb25::Site& s) { s.Inventory.Cat = qvjson::List<std::string>(cat); };
};

// Domain uses =~ for any listed value, !~ for none, and == for a single value. An empty domain
// gives false under both != and =~. PubDomain gives false for =~, and a missing publisher makes
// even != false.
TEST(SiteRulesTest, DomainsAndPublisher) {
  Check({
      {"MAX_checkClient_Domain('other.example', 'news.example',=~)", Want::kTrue},
      {"MAX_checkClient_Domain('other.example', 'news.example',!~)", Want::kFalse},
      {"MAX_checkClient_Domain(news.example,==)", Want::kTrue},
      {"MAX_checkClient_Domain(news.example,!=)", Want::kFalse, [](openrtb25::Site& s) { s.Inventory.Domain.clear(); }},
      {"MAX_checkClient_Domain(news.example,=~)", Want::kFalse, [](openrtb25::Site& s) { s.Inventory.Domain.clear(); }},
      {"MAX_checkClient_Domain(news.example)", Want::kMalformed},
      {"MAX_checkClient_PubDomain(pub.example,==)", Want::kTrue},
      {"MAX_checkClient_PubDomain(pub.example,=~)", Want::kFalse},
      {"MAX_checkClient_PubDomain(other.example,!=)", Want::kTrue},
      {"MAX_checkClient_PubDomain(other.example,!=)", Want::kFalse,
       [](openrtb25::Site& s) { s.Inventory.Publisher.reset(); }},
  });
}

// =~ holds only when the site's categories equal the listed values in the same order, after case
// and trimming. For example, the sample iab1, " 'IAB2' " equals IAB1,IAB2, but IAB2,IAB1 and IAB1
// alone do not. !~ is the opposite, == and != give false, and an empty list gives false. Page
// categories come from PageCat, and the site has no section categories.
TEST(SiteRulesTest, CategoriesAreEqualListsInOrder) {
  Check({
      {"MAX_checkClient_SiteCategory(IAB1,IAB2,=~)", Want::kTrue},
      {"MAX_checkClient_SiteCategory(IAB1,IAB2,!~)", Want::kFalse},
      {"MAX_checkClient_SiteCategory(IAB1,IAB2,=~)", Want::kFalse, kCat({"IAB2", "IAB1"})},
      {"MAX_checkClient_SiteCategory(IAB1,IAB2,!~)", Want::kTrue, kCat({"IAB2", "IAB1"})},
      {"MAX_checkClient_SiteCategory(IAB1,IAB2,=~)", Want::kFalse, kCat({"IAB1"})},
      {"MAX_checkClient_SiteCategory(IAB1,IAB2,!~)", Want::kTrue, kCat({"IAB1"})},
      {"MAX_checkClient_SiteCategory(IAB1,IAB2,==)", Want::kFalse},
      {"MAX_checkClient_SiteCategory(IAB1,IAB2,!=)", Want::kFalse, kCat({"IAB3"})},
      {"MAX_checkClient_SiteCategory(IAB1,!~)", Want::kFalse, kCat({})},
      {"MAX_checkClient_SiteCategory(IAB1-2,=~)", Want::kTrue, kCat({"IAB1-2"})},  // a sub-category stays whole
      {"MAX_checkClient_SitePageCategory(iab3,=~)", Want::kTrue},
      {"MAX_checkClient_SiteSectionCategory(iab3,!~)", Want::kFalse},  // no section categories
  });
}

// The whole text before the operator is the address. It compares case-insensitively and is not
// trimmed, so a leading space fails. != holds for a shorter address, <> gives false, and an empty
// referrer gives false under !=.
TEST(SiteRulesTest, PagesAreWholeTextsWithCommas) {
  Check({
      {"MAX_checkSite_Pageurl('https://news.example/A,B?x=1',==)", Want::kTrue},
      {"MAX_checkSite_Pageurl(https://news.example/a,b?x=1,=~)", Want::kTrue},
      {"MAX_checkSite_Pageurl(https://news.example/a,!=)", Want::kTrue},
      {"MAX_checkSite_Pageurl( https://news.example/a,b?x=1,==)", Want::kFalse},  // not trimmed
      {"MAX_checkSite_Pageurl(https://news.example/a,b?x=1,<>)", Want::kFalse},
      {"MAX_checkSite_Referingpage(https://REF.example/,==)", Want::kTrue},
      {"MAX_checkSite_Referingpage(x,!=)", Want::kFalse, [](openrtb25::Site& s) { s.Ref.clear(); }},
      {"MAX_checkSite_Referingpage(x)", Want::kMalformed},
  });
}

// A quoted '1' reads 1, while " 1" and words read 0. Amp is unset, so it reads 0. =~ gives false,
// and a missing operator is malformed.
TEST(SiteRulesTest, FlagsReadAsIntegers) {
  Check({
      {"MAX_checkClient_SiteMobile(1,==)", Want::kTrue},
      {"MAX_checkClient_SiteMobile('1',==)", Want::kTrue},
      {"MAX_checkClient_SiteMobile( 1,==)", Want::kFalse},  // " 1" reads 0
      {"MAX_checkClient_SiteMobile( 1,!=)", Want::kTrue},
      {"MAX_checkClient_SiteMobile(0,==)", Want::kTrue, [](openrtb25::Site& s) { s.Mobile = 0; }},
      {"MAX_checkClient_SiteMobile(1,=~)", Want::kFalse},
      {"MAX_checkClient_SiteAmp(0,==)", Want::kTrue},
      {"MAX_checkClient_SiteAmp(yes,==)", Want::kTrue},  // a word reads 0
      {"MAX_checkClient_SiteAmp(1)", Want::kMalformed},
  });
  // Without a site the flags compare 0 and every other rule is false.
  const SiteView none = ReadSite(nullptr, nullptr);
  // Without a site the flags compare as 0, so 0,== and 1,!= hold while text and list rules are
  // false.
  const Commander commander(none);
  EXPECT_EQ(Evaluate(qvrule::Family::kSite, "MAX_checkClient_SiteMobile(0,==)", commander), Want::kTrue);
  EXPECT_EQ(Evaluate(qvrule::Family::kSite, "MAX_checkClient_SiteAmp(1,!=)", commander), Want::kTrue);
  for (const char* call : {"MAX_checkClient_Domain(x,!=)", "MAX_checkClient_SiteCategory(x,!~)",
                           "MAX_checkSite_Pageurl(x,!=)", "MAX_checkClient_PubDomain(x,!=)"}) {
    EXPECT_EQ(Evaluate(qvrule::Family::kSite, call, commander), Want::kFalse) << call;
  }
}

// The 3.0 site supplies Domain, SecCat as section categories, RefPage and Pub. Ad 1 passes only
// when that site is read. Ad 2 matches the 2.5 domain, and its Os call belongs to another family,
// so it is kept only from the 2.5 site.
TEST(SitePassTest, ThreeOhSiteIsReadFromItsOwnMembers) {
  openrtb3::Site site3;
  site3.Domain = "three.example";
  site3.SecCat = {"IAB9"};
  site3.RefPage = "https://r.example/";
  site3.Pub.emplace();
  site3.Pub->Domain = "pub3.example";
  const openrtb25::Site site25 = SampleSite();
  qvgetad::AdRecords ads(2);
  ads[0].Placement_id = 1;
  ads[0].Compiledlimitation =
      "MAX_checkClient_Domain(three.example,==) and MAX_checkClient_SiteSectionCategory(iab9,=~) and "
      "MAX_checkSite_Referingpage(https://r.example/,==) and MAX_checkClient_PubDomain(pub3.example,==)";
  ads[1].Placement_id = 2;
  ads[1].Compiledlimitation = "MAX_checkClient_Domain(news.example,==) and MAX_checkClient_Os(ios,==)";
  const auto kept3 = CheckSiteCriteria(&site3, &site25, ads);
  ASSERT_EQ(kept3.size(), 1u);
  EXPECT_EQ(kept3[0].Placement_id, 1);
  const auto kept25 = CheckSiteCriteria(nullptr, &site25, ads);
  ASSERT_EQ(kept25.size(), 1u);
  EXPECT_EQ(kept25[0].Placement_id, 2);
}

// Expected survivors are 0 and 3. Ad 1 lists the categories in the other order. Ad 2 has a SiteAmp
// call with no operator, which is malformed. Ad 3 holds through its first alternative.
TEST(SitePassTest, CachedAndUncachedProgramsAgree) {
  store_testing::LogCapture log;
  const openrtb25::Site site = SampleSite();
  const std::vector<std::string> limitations = {
      "MAX_checkClient_Domain(news.example,==) and MAX_checkSite_Pageurl(https://news.example/a,b?x=1,==)",
      "MAX_checkClient_SiteCategory(iab2,iab1,=~)",
      "MAX_checkClient_SiteMobile(1,==) and MAX_checkClient_SiteAmp(x)",
      "MAX_checkClient_PubDomain(pub.example,==) or MAX_checkClient_SiteCategory(iab1,iab2,=~)",
  };
  qvgetad::AdRecords ads;
  for (size_t i = 0; i < limitations.size(); ++i) {
    qvgetad::GetAd ad;
    ad.Placement_id = static_cast<int64_t>(i);
    ad.Compiledlimitation = limitations[i];
    ads.push_back(ad);
  }
  const auto cached = CheckSiteCriteria(nullptr, &site, ads);
  EXPECT_EQ(cached, CheckSiteCriteria(nullptr, &site, ads, {.cached_programs = false}));
  std::vector<int64_t> kept;
  for (const auto& ad : cached) kept.push_back(ad.Placement_id);
  EXPECT_EQ(kept, (std::vector<int64_t>{0, 3}));
}

}  // namespace
}  // namespace qvsite_target
