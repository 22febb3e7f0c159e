#include "qvtarget/targeting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvtarget {
namespace {

// Passes that record their order and the version they were given, and keep every ad but the ones a test names.
struct Recorder {
  std::vector<std::string> order;
  std::string drop_in;  // the pass that drops every ad

  template <typename Part3, typename Part25>
  PassOf<Part3, Part25> Pass(std::string name) {
    return [this, name](const Part3* part, const Part25* part25, CandidateView& ads) {
      EXPECT_TRUE((part == nullptr) != (part25 == nullptr)) << name;
      order.push_back(name + (part != nullptr ? "3" : "25"));
      if (name == drop_in) ads.clear();
    };
  }

  FamilyPasses Passes() {
    FamilyPasses passes;
    passes.audience = [this](std::string_view cookie, CandidateView&) {
      order.push_back("audience:" + std::string(cookie));
    };
    passes.device = Pass<openrtb3::Device, openrtb25::Device>("device");
    passes.site = Pass<openrtb3::Site, openrtb25::Site>("site");
    passes.app = Pass<openrtb3::App, openrtb25::App>("app");
    passes.user = Pass<openrtb3::User, openrtb25::User>("user");
    passes.data = Pass<openrtb25::Data, openrtb25::Data>("data");
    passes.segment = Pass<openrtb25::Segment, openrtb25::Segment>("segment");
    passes.dooh = [this](const openrtb3::Dooh&, CandidateView&) { order.push_back("dooh3"); };
    passes.regs = Pass<openrtb3::Regulations, openrtb25::Regulations>("regs");
    passes.restrictions = Pass<openrtb3::Restrictions, openrtb25::Restrictions>("restrictions");
    return passes;
  }
};

using Order = std::vector<std::string>;

openrtb25::User UserWithData() {
  openrtb25::User user;
  openrtb25::Data first, second;
  first.Segment = {openrtb25::Segment{}, openrtb25::Segment{}};
  user.Data = {first, second};
  return user;
}

const qvgetad::AdRecords kAds(3);

TEST(TargetingTest, ThreeOhOrderWithDataAndSegmentsInterleaved) {
  openrtb3::Request req;
  req.Context.Device.emplace();
  req.Context.Site.emplace();
  req.Context.User = UserWithData();
  req.Context.Dooh.emplace();
  req.Context.Regs.emplace();
  req.Context.Restrictions.emplace();  // runs with all its lists empty
  Recorder recorder;
  EXPECT_EQ(Targeting(kAds, &req, nullptr, "c1", recorder.Passes()).size(), 3u);
  EXPECT_EQ(recorder.order, (Order{"audience:c1", "device3", "site3", "user3", "data3", "segment3", "segment3", "data3",
                                   "dooh3", "regs3", "restrictions3"}));
}

TEST(TargetingTest, TwoFiveOrderAndRestrictionsOnlyWithAList) {
  openrtb25::BidRequest req;
  req.Device.emplace();
  req.App.emplace();
  req.User = UserWithData();
  req.Regs.emplace();
  Recorder recorder;
  Targeting(kAds, nullptr, &req, "", recorder.Passes());  // an empty cookie skips the audience pass
  EXPECT_EQ(recorder.order,
            (Order{"device25", "app25", "user25", "data25", "segment25", "segment25", "data25", "regs25"}));

  req.BAdv = {"blocked.example"};
  req.Bcat = qvjson::List<std::string>::Empty();
  recorder.order.clear();
  Targeting(kAds, nullptr, &req, "", recorder.Passes());
  EXPECT_EQ(recorder.order.back(), "restrictions25");
}

TEST(TargetingTest, ThreeOhWinsWhenBothAreGivenAndNeitherRunsOnlyAudience) {
  openrtb3::Request req;
  req.Context.Site.emplace();
  openrtb25::BidRequest req25;
  req25.Device.emplace();
  Recorder recorder;
  Targeting(kAds, &req, &req25, "", recorder.Passes());
  EXPECT_EQ(recorder.order, (Order{"site3"}));

  recorder.order.clear();
  Targeting(kAds, nullptr, nullptr, "c2", recorder.Passes());
  EXPECT_EQ(recorder.order, (Order{"audience:c2"}));
}

TEST(TargetingTest, StopsOnceTheListIsEmpty) {
  openrtb25::BidRequest req;
  req.Device.emplace();
  req.Site.emplace();
  req.User = UserWithData();
  Recorder recorder;
  recorder.drop_in = "data";
  EXPECT_TRUE(Targeting(kAds, nullptr, &req, "", recorder.Passes()).empty());
  EXPECT_EQ(recorder.order, (Order{"device25", "site25", "user25", "data25"}));

  recorder.order.clear();
  EXPECT_TRUE(Targeting({}, nullptr, &req, "c3", recorder.Passes()).empty());
  EXPECT_TRUE(recorder.order.empty());
}

TEST(TargetingTest, UnbuiltFamiliesHandTheListOn) {
  openrtb25::BidRequest req;
  req.Site.emplace();
  req.User = UserWithData();
  qvgetad::AdRecords ads(2);
  ads[0].Compiledlimitation = "MAX_checkSite_Pageurl(nowhere,==)";
  ads[1].Placement_id = 1;
  EXPECT_EQ(Targeting(ads, nullptr, &req, "cookie", FamilyPasses{}), ads);
}

}  // namespace
}  // namespace qvtarget
