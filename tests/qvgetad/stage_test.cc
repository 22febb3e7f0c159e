/*
 * Checks FilterStage, which walks a CandidateList and hands on, in order, the ads its predicate
 * accepts, with duplicates kept in place and kept records left unchanged. When the predicate
 * throws, the stage stops there, returns what it kept so far and logs one line. That line carries
 * the exception's text, or "unknown failure" when the thrown value is not a standard exception.
 */
#include "qvgetad/stage.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/mysql_test_env.h"

namespace {

using qvgetad::CandidateList;
using qvgetad::FilterStage;
using qvgetad::GetAd;

// Builds default records that differ only in Ad_id, one per id and in the given order, so results
// can be compared by id alone.
qvgetad::AdRecords Records(std::initializer_list<int64_t> ids) {
  qvgetad::AdRecords ads;
  for (int64_t id : ids) ads.emplace_back().Ad_id = id;
  return ads;
}

CandidateList Ads(std::initializer_list<int64_t> ids) { return CandidateList(Records(ids)); }

std::vector<int64_t> Ids(const CandidateList& ads) {
  std::vector<int64_t> ids;
  for (const GetAd& ad : ads) ids.push_back(ad.Ad_id);
  return ids;
}

TEST(FilterStageTest, KeepsTheChosenAdsInTheirOrderCopiesIncluded) {
  struct Case {
    CandidateList in;
    std::vector<int64_t> kept;
  };
  auto odd = [](const GetAd& ad) { return ad.Ad_id % 2 == 1; };
  // The last case repeats 5 around a dropped 2, so the expected list shows copies kept where they
  // stood rather than merged.
  for (const Case& c : {
           Case{Ads({}), {}},
           Case{Ads({2, 4}), {}},
           Case{Ads({1, 2, 3, 4, 5}), {1, 3, 5}},
           Case{Ads({5, 5, 2, 1, 5}), {5, 5, 1, 5}},
       }) {
    EXPECT_EQ(Ids(FilterStage(c.in, odd)), c.kept);
  }
}

TEST(FilterStageTest, KeptRecordsAreUnchanged) {
  qvgetad::AdRecords records = Records({1, 2, 3});
  // Fields besides Ad_id are set on the third record so the comparison of out[1] with in[2] shows
  // they survive the filter.
  records[2].Deal_id = "d1,d2";
  records[2].Matched_deal = "d2";
  records[2].SecondRevenue = {"8.0000", true};
  const CandidateList in(records);
  CandidateList out = FilterStage(in, [](const GetAd& ad) { return ad.Ad_id != 2; });
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], in[0]);
  EXPECT_EQ(out[1], in[2]);
}

TEST(FilterStageTest, AFailureHandsOnTheAdsKeptSoFarAndIsLogged) {
  qvdb_testing::LogCapture log;
  CandidateList out = FilterStage(Ads({1, 2, 3, 4, 5}), [](const GetAd& ad) {
    // Ad 4 throws after 1 and 3 were kept and 2 dropped, so the expected {1, 3} shows ad 5 is
    // never checked.
    if (ad.Ad_id == 4) throw std::runtime_error("limitation unreadable");
    return ad.Ad_id != 2;
  });
  EXPECT_EQ(Ids(out), (std::vector<int64_t>{1, 3}));
  ASSERT_EQ(log.Messages().size(), 1u);
  EXPECT_EQ(log.Messages()[0], "Error occured :  limitation unreadable  Recovered from panic");

  // An int is thrown here, which carries no text, and the first ad's throw leaves nothing kept.
  out = FilterStage(Ads({1, 2}), [](const GetAd&) -> bool { throw 42; });
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(log.Messages()[1], "Error occured :  unknown failure  Recovered from panic");
}

}  // namespace
