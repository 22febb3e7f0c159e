/*
 * Checks the source stage, which may empty the candidate list, pass it untouched or run each ad's
 * limitation against the request's source. The checks use OpenRTB 3.0 and 2.5 sources.
 * GetSourceObj first compares signatures for 3.0 and then decides from the fd and tid whether the
 * rules run. SourceFilter pulls the source from a request of either version. CheckSourceCriteria
 * applies the Exchange and SourceTid rules to each ad.
 */
#include "qvsource/source_filter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/candidate_ads.h"
#include "support/store_testing.h"

namespace qvsource {
namespace {

using candidate_ads::Ad;
using candidate_ads::Ids;

// Ad 1 is dropped whenever the rules run (no request has fd 9); ad 2 always holds.
CandidateList Probe() { return {Ad(1, 10, "MAX_checkClient_Exchange(9,==)"), Ad(2, 20, "true")}; }

// Probe makes the outcomes distinct: {2} means the rules ran and dropped ad 1, {1, 2} means they
// were skipped, and {} means the list was emptied.
TEST(SourceFilterTest, VersionGatingAndSignature) {
  struct Case {
    const char* name;
    bool version3;
    int64_t fd;
    std::string tid;
    std::string ds;       // the request's (3.0 only)
    std::string account;  // the account's
    std::vector<int64_t> kept;
  };
  // Per these cases, 3.0 runs the rules for fd 0 or for fd 1 with a tid, and 2.5 for fd 0 or for
  // fd 2 with a tid. The request and account signatures must match exactly, case included, but
  // only in 3.0, and two empty signatures count as matching.
  const std::vector<Case> cases = {
      {"3.0 fd 0 runs the rules", true, 0, "", "sig", "sig", {2}},
      {"3.0 fd 1 with tid runs them", true, 1, "tid-0000000001", "sig", "sig", {2}},
      {"3.0 fd 1 without tid does not", true, 1, "", "sig", "sig", {1, 2}},
      {"3.0 fd 2 with tid does not", true, 2, "tid-0000000001", "sig", "sig", {1, 2}},
      {"3.0 other signature empties", true, 1, "", "sig", "SIG", {}},
      {"3.0 signature longer", true, 1, "", "sig", "sig2", {}},
      {"3.0 both signatures empty", true, 1, "", "", "", {1, 2}},
      {"3.0 no request signature", true, 0, "", "", "sig", {}},
      {"2.5 fd 0 runs the rules", false, 0, "", "", "sig", {2}},
      {"2.5 fd 2 with tid runs them", false, 2, "abc", "", "sig", {2}},
      {"2.5 fd 2 without tid does not", false, 2, "", "", "sig", {1, 2}},
      {"2.5 fd 1 without tid does not", false, 1, "", "", "x", {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.version3) {
      openrtb3::Source source;
      source.FinalSaleDecision = c.fd;
      source.TID = c.tid;
      source.DS = c.ds;
      EXPECT_EQ(Ids(GetSourceObj(Probe(), &source, nullptr, c.account)), c.kept);
    } else {
      openrtb25::Source source;
      source.FinalSaleDecision = c.fd;
      source.TransactionID = c.tid;
      EXPECT_EQ(Ids(GetSourceObj(Probe(), nullptr, &source, c.account)), c.kept);
    }
  }
}

TEST(SourceFilterTest, RequestsOfEitherVersion) {
  qvrequest::RequestDetails details;
  details.Set("DS", std::string("sig"));
  openrtb25::BidRequest req25;
  EXPECT_EQ(Ids(SourceFilter(Probe(), nullptr, &req25, details)), (std::vector<int64_t>{1, 2}));  // no source
  // An empty Source reads as fd 0 without a tid, so the rules run and drop ad 1.
  req25.Source.emplace();
  EXPECT_EQ(Ids(SourceFilter(Probe(), nullptr, &req25, details)), (std::vector<int64_t>{2}));
  openrtb3::Request req;
  req.Source.emplace();
  req.Source->FinalSaleDecision = 1;
  req.Source->DS = "sig";
  // fd 1 without a tid skips the rules, so the matching signature keeps both ads, while a
  // different signature empties the list.
  EXPECT_EQ(Ids(SourceFilter(Probe(), &req, nullptr, details)), (std::vector<int64_t>{1, 2}));
  req.Source->DS = "other";
  EXPECT_TRUE(SourceFilter(Probe(), &req, nullptr, details).empty());
}

TEST(SourceFilterTest, Rules) {
  const std::string uuid = "123e4567-e89b-12d3-a456-426614174000";
  struct Case {
    std::string limitation;
    int64_t fd;
    std::string tid;
    bool kept;
  };
  // Exchange compares the fd as text with the values text, which has its quotes removed but keeps
  // its blanks; the operator is trimmed and "=~" never holds. In these cases SourceTid can only
  // match ids of 12 to 18 characters. Ids of 11, 19 or 36 characters fail under both "==" and
  // "!=".
  const std::vector<Case> cases = {
      {"MAX_checkClient_Exchange(1,==)", 1, "", true},
      {"MAX_checkClient_Exchange( 1,==)", 1, "", false},  // the values text is not trimmed
      {"MAX_checkClient_Exchange('1', == )", 1, "", true},
      {"MAX_checkClient_Exchange(0,!=)", 1, "", true},
      {"MAX_checkClient_Exchange(1,!=)", 1, "", false},
      {"MAX_checkClient_Exchange(1,=~)", 1, "", false},
      {"MAX_checkClient_Exchange(0,==)", 0, "", true},  // no fd reads as "0"
      {"MAX_checkClient_SourceTid(12345678901,==)", 0, "12345678901", false},
      {"MAX_checkClient_SourceTid(123456789012,==)", 0, "123456789012", true},
      {"MAX_checkClient_SourceTid(123456789012345678,==)", 0, "123456789012345678", true},
      {"MAX_checkClient_SourceTid(1234567890123456789,==)", 0, "1234567890123456789", false},
      {"MAX_checkClient_SourceTid(other,!=)", 0, "12345678901", false},
      {"MAX_checkClient_SourceTid(other,!=)", 0, "123456789012", true},
      {"MAX_checkClient_SourceTid(123456789012,!=)", 0, "123456789012", false},
      {"MAX_checkClient_SourceTid(" + uuid + ",==)", 0, uuid, false},  // whole id, dashes included, too long
      {"MAX_checkClient_SourceTid(a-b-c-d-e-f-1,==)", 0, "a-b-c-d-e-f-1", true},
      {"MAX_checkClient_SourceTid(,!=)", 0, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limitation + " against fd " + std::to_string(c.fd) + " tid " + c.tid);
    openrtb25::Source source;
    source.FinalSaleDecision = c.fd;
    source.TransactionID = c.tid;
    // CheckSourceCriteria runs the rules whatever the fd and tid: fd 1 without a tid on 2.5 would
    // skip them in GetSourceObj, yet here "(1,!=)" rejects.
    EXPECT_EQ(CheckSourceCriteria(nullptr, &source, {Ad(1, 1, c.limitation)}).size(), c.kept ? 1u : 0u);
  }
}

TEST(SourceFilterTest, EachAdIsJudgedByItsOwnText) {
  store_testing::LogCapture log;
  openrtb3::Source source;
  source.FinalSaleDecision = 1;
  const CandidateList ads = {Ad(1, 7, "MAX_checkClient_Exchange(0,==)"), Ad(2, 7, "MAX_checkClient_Exchange(1,==)"),
                             Ad(3, 7, "MAX_checkClient_Exchange(1)"), Ad(4, 7, "")};
  // One campaign, four verdicts: the call without an operator rejects only its own ad.
  EXPECT_EQ(Ids(CheckSourceCriteria(&source, nullptr, ads)), (std::vector<int64_t>{2, 4}));
  // Only ad 3's missing operator is logged, and ad 4's empty text accepts without a message.
  ASSERT_EQ(log.Messages().size(), 1u);
  EXPECT_NE(log.Messages()[0].find("Error occured : "), std::string::npos);
}

}  // namespace
}  // namespace qvsource
