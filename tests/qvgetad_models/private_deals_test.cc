/*
 * Tests PrivateDealFilter, which takes one ad record or a list of them, the request's private flag
 * and the request's deals, and gives the records that may bid. With any flag other than 1 each
 * record goes through unchanged and unmatched. With flag 1 a record yields one copy per request
 * deal, in the request's deal order, whose id exactly equals one of the record's comma-separated
 * Deal_id entries and whose floor is strictly below the record's Revenue. Each copy carries its
 * matched deal and that deal's floor, and a record with no copies is dropped.
 */
#include "qvgetad_models/private_deals.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

using qvgetad::CandidateList;
using qvgetad::GetAd;
using qvgetad_models::PrivateDealFilter;
using qvgetad_models::RequestDeals;

// Starts from List::Empty(), so Deals({}) is a present list with no deals, unlike the
// RequestDeals() with no list at all used further down.
qvjson::List<openrtb25::Deal> Deals(std::initializer_list<std::pair<std::string, double>> deals) {
  qvjson::List<openrtb25::Deal> list = qvjson::List<openrtb25::Deal>::Empty();
  for (const auto& [id, floor] : deals) {
    openrtb25::Deal& deal = list.emplace_back();
    deal.ID = id;
    deal.BidFloor = floor;
  }
  return list;
}

// Fills only what the filter's result is checked against: the id that follows each copy, the
// campaign's comma-separated deal ids and its price as text.
GetAd Ad(int64_t id, std::string deal_id, std::string revenue) {
  GetAd ad;
  ad.Ad_id = id;
  ad.Deal_id = std::move(deal_id);
  ad.Revenue = std::move(revenue);
  return ad;
}

// The deal each output record bids with, "-" for a record that matched no deal.
std::vector<std::string> BidDeals(const qvgetad::AdRecords& ads) {
  std::vector<std::string> deals;
  // "-" is kept apart from "" because an empty deal id can match, as the "empty ids match" case
  // shows.
  for (const GetAd& ad : ads) deals.push_back(ad.Matched_deal ? *ad.Matched_deal : "-");
  return deals;
}

TEST(PrivateDealFilterTest, OneCopyPerMatchingDealEachWithItsOwnDeal) {
  struct Case {
    const char* what;
    int8_t is_pmp;
    std::string deal_id;
    std::string revenue;
    qvjson::List<openrtb25::Deal> deals;
    std::vector<std::string> copies;
  };
  // Worked cases: "d1, d2" splits into "d1" and " d2", so only the request deal " d2" matches; a
  // price of 1.5 does not beat a floor of 1.5 but 1.5001 does; "n/a" reads as 0, which beats the
  // floor -1 but not the floor 0, so one copy.
  for (const Case& c : {
           Case{"not private: deals ignored", 0, "d1", "2", Deals({{"d9", 5}}), {"-"}},
           Case{"flag other than 1: not private", 2, "", "0", Deals({}), {"-"}},
           Case{"two matches in deal order", 1, "d1,d2", "2", Deals({{"d2", 1.0}, {"d1", 0.5}}), {"d2", "d1"}},
           Case{"a price equal to the floor fails", 1, "d1", "1.5", Deals({{"d1", 1.5}}), {}},
           Case{"price just above the floor", 1, "d1", "1.5001", Deals({{"d1", 1.5}}), {"d1"}},
           Case{"blanks count", 1, "d1, d2", "2", Deals({{"d2", 0}, {" d2", 0}}), {" d2"}},
           Case{"case counts", 1, "d1", "2", Deals({{"D1", 0}}), {}},
           Case{"empty ids match", 1, "", "1", Deals({{"", 0}}), {""}},
           Case{"empty id after a comma", 1, "d1,", "1", Deals({{"", 0}}), {""}},
           Case{"no deals drop every ad", 1, "d1", "9", Deals({}), {}},
           Case{"a deal listed twice gives two copies", 1, "d1", "2", Deals({{"d1", 0}, {"d1", 1}}), {"d1", "d1"}},
           Case{"a price that is no number counts as 0", 1, "d1", "n/a", Deals({{"d1", 0}, {"d1", -1}}), {"d1"}},
           Case{"no price counts as 0", 1, "d1", "", Deals({{"d1", 0}}), {}},
       }) {
    SCOPED_TRACE(c.what);
    qvgetad::AdRecords out;
    PrivateDealFilter(Ad(7, c.deal_id, c.revenue), c.is_pmp, RequestDeals(c.deals), out);
    EXPECT_EQ(BidDeals(out), c.copies);
    for (const GetAd& copy : out) {
      EXPECT_EQ(copy.Ad_id, 7);
      // The match is recorded in Matched_deal, and BidDealId must return it.
      EXPECT_EQ(copy.Deal_id, c.deal_id) << "the campaign's deal ids stay as they were";
      if (copy.Matched_deal) {
        EXPECT_EQ(copy.BidDealId(), *copy.Matched_deal);
      }
    }
  }
}

TEST(PrivateDealFilterTest, NoDealListAtAllDropsEveryPrivateAd) {
  qvgetad::AdRecords out;
  PrivateDealFilter(Ad(7, "", "1"), 1, RequestDeals(), out);
  EXPECT_TRUE(out.empty());
}

TEST(PrivateDealFilterTest, AListKeepsItsOrderWithTheCopiesOfEachAdTogether) {
  CandidateList ads{Ad(1, "a,b", "5"), Ad(2, "c", "5"), Ad(3, "b", "5")};
  qvjson::List<openrtb25::Deal> deals = Deals({{"b", 1}, {"a", 2}});
  // Ad 1 ("a,b") gives two copies in request order, b and then a. Ad 2 ("c") matches nothing and
  // is dropped. Ad 3 gives one copy. A price of 5 beats both floors.
  CandidateList out = PrivateDealFilter(ads, 1, RequestDeals(deals));
  // Each copy holds the floor of its own deal, which its bid must beat.
  std::vector<std::tuple<int64_t, std::string, double>> got;
  for (const GetAd& ad : out) got.emplace_back(ad.Ad_id, *ad.Matched_deal, ad.Matched_deal_floor);
  EXPECT_EQ(got, (std::vector<std::tuple<int64_t, std::string, double>>{{1, "b", 1}, {1, "a", 2}, {3, "b", 1}}));

  // Without the private flag the list hands on its own records: nothing is copied.
  const CandidateList open = PrivateDealFilter(ads, 0, RequestDeals(deals));
  ASSERT_EQ(open, ads);
  // Equal addresses show that the returned list refers to the very records of `ads`.
  for (size_t i = 0; i < ads.size(); ++i) EXPECT_EQ(&open[i], &ads[i]);
}

TEST(PrivateDealFilterTest, OpenRtb3DealsCompareTheirFloor) {
  qvjson::List<openrtb3::Deal> deals;
  for (double floor : {2.0, 1.0}) {
    openrtb3::Deal& deal = deals.emplace_back();
    deal.ID = "d1";
    deal.Flr = floor;
  }
  qvgetad::AdRecords out;
  // A price of 2 fails the Flr of 2.0, since it must be strictly above, and beats 1.0, so there is
  // only one copy.
  PrivateDealFilter(Ad(7, "d1", "2"), 1, RequestDeals(deals), out);
  EXPECT_EQ(BidDeals(out), std::vector<std::string>{"d1"});
}

}  // namespace
