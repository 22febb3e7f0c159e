/*
 * Tests how Targeting orders and skips the family passes. Recorder builds a FamilyPasses in which
 * each pass appends its name, suffixed with 3 or 25 for the request version it received, and one
 * named pass can empty the candidate list. The tests check the order for 3.0 and 2.5 requests,
 * that 3.0 wins when both are given, that a non-empty cookie runs the audience pass, and that an
 * empty list stops the run. They also check that unset passes hand the list on, that families no
 * limitation can reject are skipped, and that data and segment passes run once per distinct
 * element.
 */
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
    // The pass captures this, so the Recorder must outlive the passes. Each call must receive
    // exactly one of the two versions.
    return [this, name](const Part3* part, const Part25* part25, CandidateView& ads) {
      EXPECT_TRUE((part == nullptr) != (part25 == nullptr)) << name;
      order.push_back(name + (part != nullptr ? "3" : "25"));
      // Emptying the view drops every ad, and the tests expect no later pass to run after that.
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
    // Data and segment passes use the 2.5 type for both slots, because the 3.0 request carries a
    // 2.5 user.
    passes.data = Pass<openrtb25::Data, openrtb25::Data>("data");
    passes.segment = Pass<openrtb25::Segment, openrtb25::Segment>("segment");
    // Dooh has only a 3.0 form, so it always records dooh3.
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
  first.Name = "first";
  second.Name = "second";
  // The first data element has two segments and the second has none. The expected order is
  // therefore data, segment, segment, data, with each data pass followed by its own segments.
  first.Segment = {openrtb25::Segment{"", "a", "1", {}}, openrtb25::Segment{"", "b", "1", {}}};
  user.Data = {first, second};
  return user;
}

// A text that every family's pass judges, so that none of them is skipped.
constexpr const char* kEveryFamily =
    "MAX_checkClient_Segment(s,=~) and MAX_checkClient_Os(x,==) and MAX_checkClient_Domain(x,==) and "
    "MAX_checkClient_Appid(x,==) and MAX_checkClient_Gender(x,=~) and MAX_checkClient_Dataname(x,==) and "
    "MAX_checkClient_Segmentname(x,==) and MAX_checkClient_DoohID(x,==) and MAX_checkClient_Regcoppa(x,==) and "
    "MAX_checkClient_BlockedCategory(x,=~)";

qvgetad::AdRecords EveryFamilyAds() {
  qvgetad::AdRecords ads(3);
  for (size_t i = 0; i < ads.size(); ++i) {
    ads[i].Placement_id = static_cast<int64_t>(i);
    ads[i].Compiledlimitation = kEveryFamily;
  }
  return ads;
}

// One shared list of three ads whose limitation touches every family, so no pass is skipped for
// lack of a rule.
const qvgetad::AdRecords kAds = EveryFamilyAds();

TEST(TargetingTest, ThreeOhOrderWithDataAndSegmentsInterleaved) {
  openrtb3::Request req;
  req.Context.Device.emplace();
  req.Context.Site.emplace();
  req.Context.User = UserWithData();
  req.Context.Dooh.emplace();
  req.Context.Regs.emplace();
  // A 3.0 restrictions object runs its pass even with all lists empty. The 2.5 test below runs
  // restrictions only once a list is given.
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
  // An explicitly empty Bcat alongside a non-empty BAdv is enough for the restrictions pass to
  // run.
  req.Bcat = qvjson::List<std::string>::Empty();
  recorder.order.clear();
  Targeting(kAds, nullptr, &req, "", recorder.Passes());
  EXPECT_EQ(recorder.order.back(), "restrictions25");
}

// With both requests given only the 3.0 one is read, so the 2.5 device gets no pass and only site3
// runs.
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

// The data pass empties the list, so the run stops after the first data25. With an empty ad list
// no pass runs, not even audience with a cookie.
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

// A default FamilyPasses has no pass set, so the list comes back unchanged, including an ad whose
// Pageurl call would fail.
TEST(TargetingTest, UnbuiltFamiliesHandTheListOn) {
  openrtb25::BidRequest req;
  req.Site.emplace();
  req.User = UserWithData();
  qvgetad::AdRecords ads(2);
  ads[0].Compiledlimitation = "MAX_checkSite_Pageurl(nowhere,==)";
  ads[1].Placement_id = 1;
  EXPECT_EQ(Targeting(ads, nullptr, &req, "cookie", FamilyPasses{}), ads);
}

TEST(TargetingTest, SkipsTheFamiliesNoTextCanBeRejectedIn) {
  openrtb25::BidRequest req;
  req.Device.emplace();
  req.Site.emplace();
  req.User = UserWithData();
  req.Regs.emplace();
  req.BAdv = {"blocked.example"};
  struct Case {
    std::vector<std::string> texts;  // one ad per text, each of its own campaign
    Order order;
  };
  const Order every = {"audience:c", "device25",  "site25", "user25", "data25",
                       "segment25",  "segment25", "data25", "regs25", "restrictions25"};
  // Only the families named in some limitation run. For example, Segmentvalue plus a call of an
  // unknown family runs just the two segment passes, and MAX_checkClient_Segment runs the audience
  // pass. Texts made only of "true", empty text or unknown families run nothing. A separator-only
  // or malformed text runs every family, and since no Recorder pass drops ads, all of them appear.
  const std::vector<Case> cases = {
      {{"MAX_checkSite_Pageurl(x,==)", "", "true"}, {"site25"}},
      {{"MAX_checkClient_Segmentvalue(1,==) and MAX_checkNothing_Here(1,==)"}, {"segment25", "segment25"}},
      {{"MAX_checkClient_Dataname(first,==)", "MAX_checkClient_Segment(s,=~)"}, {"audience:c", "data25", "data25"}},
      {{"MAX_checkClient_Os(x,==)", " and "}, every},  // only separators: rejected by the first pass that runs
      {{"MAX_checkClient_Os"}, every},                 // a malformed call likewise
      {{"true", "MAX_checkNothing_Here(1,==)"}, {}},
  };
  for (const Case& c : cases) {
    qvgetad::AdRecords ads(c.texts.size());
    for (size_t i = 0; i < ads.size(); ++i) {
      ads[i].Placement_id = static_cast<int64_t>(i);
      ads[i].Compiledlimitation = c.texts[i];
    }
    Recorder recorder;
    Targeting(ads, nullptr, &req, "c", recorder.Passes());
    EXPECT_EQ(recorder.order, c.order) << c.texts.front();
  }
}

// Data elements are distinct by name, case-sensitively. Segments are distinct by name and value
// across the whole user, and each runs after the first data element with its name. For example,
// a=1 in data 2 is already seen, A=1 is new, and B's b=1 is not run again.
TEST(TargetingTest, RunsADataOrSegmentPassOncePerDistinctElement) {
  std::vector<std::string> order;
  FamilyPasses passes;
  passes.data = [&order](const openrtb25::Data* data, const openrtb25::Data*, CandidateView&) {
    order.push_back("data " + data->Name);
  };
  passes.segment = [&order](const openrtb25::Segment* segment, const openrtb25::Segment*, CandidateView&) {
    order.push_back("segment " + segment->Name + "=" + segment->Value);
  };
  openrtb3::Request req;
  openrtb25::User& user = req.Context.User.emplace();
  auto segment = [](std::string name, std::string value, std::string id) {
    return openrtb25::Segment{std::move(id), std::move(name), std::move(value), {}};
  };
  // Ids and the other fields no rule reads do not make an element distinct; a name or value in another case does.
  user.Data = {openrtb25::Data{"1", "A", {segment("a", "1", "x"), segment("a", "2", "y")}, {}},
               openrtb25::Data{"2", "A", {segment("a", "1", "z"), segment("b", "1", ""), segment("A", "1", "")}, {}},
               openrtb25::Data{"3", "a", {}, {}}, openrtb25::Data{"4", "B", {segment("b", "1", "")}, {}}};
  // Forty elements repeat twenty segment values, so the second half adds no segment pass and all
  // forty give only one data C.
  for (int i = 0; i < 40; ++i)
    user.Data.push_back(openrtb25::Data{"", "C", {segment("c", std::to_string(i % 20), "")}, {}});
  qvgetad::AdRecords ads(1);
  ads[0].Compiledlimitation = "MAX_checkClient_Dataname(A,==) and MAX_checkClient_Segmentvalue(1,==)";
  Targeting(ads, &req, nullptr, "", passes);
  Order want = {"data A", "segment a=1", "segment a=2", "segment b=1", "segment A=1", "data a", "data B", "data C"};
  for (int i = 0; i < 20; ++i) want.push_back("segment c=" + std::to_string(i));
  EXPECT_EQ(order, want);
}

}  // namespace
}  // namespace qvtarget
