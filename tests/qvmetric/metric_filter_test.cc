#include "qvmetric/metric_filter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "qvmetric/commander.h"
#include "qvrule/command.h"
#include "support/candidate_ads.h"
#include "support/store_testing.h"

namespace qvmetric {
namespace {

using candidate_ads::Ad;
using candidate_ads::Ids;

// Campaigns 1 to 9 qualify; every question is counted.
class CountingViews : public CampaignViews {
 public:
  bool Qualifies(int64_t campaign) const override {
    ++asked[campaign];
    return campaign < 10;
  }
  // Mutable because Qualifies is const in the interface; QualificationThenRules reads it to see
  // how often each campaign was asked.
  mutable std::map<int64_t, int> asked;
};

// Builds one viewability metric per name, empty names included, so the vendor rule meets lists
// with blanks and lists with no vendor at all.
Metrics Vendors(std::vector<std::string> vendors) {
  Metrics metrics;
  for (std::string& vendor : vendors) {
    openrtb25::Metric metric;
    metric.Type = "viewability";
    metric.Vendor = std::move(vendor);
    metrics.push_back(std::move(metric));
  }
  return metrics;
}

TEST(MetricFilterTest, VendorRule) {
  struct Case {
    std::vector<std::string> vendors;
    std::string call;
    bool holds;
  };
  const std::vector<Case> cases = {
      {{"moat", "IAS", ""}, "MAX_checkClient_Vendor('Moat', ias,=~)", true},  // the last vendor named, lower-cased
      {{"moat", "IAS"}, "MAX_checkClient_Vendor(moat,ias,!~)", false},
      {{"IAS", "other"}, "MAX_checkClient_Vendor(moat,ias,=~)", false},
      {{"other"}, "MAX_checkClient_Vendor(moat,ias,!~)", true},
      {{"other"}, "MAX_checkClient_Vendor(moat,==)", true},   // any other two-character operator holds
      {{"other"}, "MAX_checkClient_Vendor(moat,===)", true},  // as does one of another length
      {{"", ""}, "MAX_checkClient_Vendor(moat,=~)", false},   // no vendor: false whatever the operator
      {{}, "MAX_checkClient_Vendor(moat,==)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    const Metrics metrics = Vendors(c.vendors);
    const std::string vendor = RequestVendor(&metrics);
    std::optional<qvrule::Command> command = qvrule::StringCommandParser(c.call);
    ASSERT_TRUE(command);
    // Each call goes through the parser first, so a rule text that fails to parse stops the case
    // at the ASSERT instead of reading as false.
    EXPECT_EQ(Commander(vendor).MAX_checkClient_Vendor(*command), c.holds);
  }
}

TEST(MetricFilterTest, QualificationThenRules) {
  store_testing::LogCapture log;
  CountingViews views;
  const Metrics metrics = Vendors({"ias"});
  // Traced: ad 1 holds because the request's vendor is ias, ad 3's !~ fails for the same reason,
  // ad 4's empty text passes like ad 5's "true", ad 6's call without an operator is dropped, and
  // ads 2 and 7 fall with campaign 20.
  const CandidateList ads = {Ad(1, 1, "MAX_checkClient_Vendor(ias,=~)"),
                             Ad(2, 20, "true"),
                             Ad(3, 1, "MAX_checkClient_Vendor(ias,!~)"),
                             Ad(4, 2, ""),
                             Ad(5, 1, "true"),
                             Ad(6, 2, "MAX_checkClient_Vendor(ias)"),
                             Ad(7, 20, "")};
  // Campaign 20 does not qualify; the ads of qualified campaigns are each judged by their own text.
  EXPECT_EQ(Ids(CheckMetricCriteria(ads, nullptr, &metrics, views)), (std::vector<int64_t>{1, 4, 5}));
  // Campaign 1 carries four ads and campaign 2 two, yet each is asked once, so qualification is
  // asked per campaign rather than per ad.
  EXPECT_EQ(views.asked, (std::map<int64_t, int>{{1, 1}, {2, 1}, {20, 1}}));  // one question per campaign
  EXPECT_EQ(log.Messages().size(), 1u);                                       // the call without an operator
}

TEST(MetricFilterTest, TheItemsListBeforeTheImpressions) {
  CountingViews views;
  openrtb3::Item item;
  item.Metric = Vendors({"moat"});
  openrtb25::Impression imp;
  imp.Metric = Vendors({"ias"});
  // The same ias rule fails against the item's moat vendor and holds against the impression's ias
  // vendor.
  const CandidateList ads = {Ad(1, 1, "MAX_checkClient_Vendor(ias,=~)")};
  EXPECT_TRUE(MetricFilter(ads, &item, nullptr, views).empty());
  EXPECT_EQ(MetricFilter(ads, nullptr, &imp, views).size(), 1u);
}

}  // namespace
}  // namespace qvmetric
