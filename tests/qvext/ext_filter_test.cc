/*
 * Checks that CheckReqExtCriteria keeps only the candidates whose limitation rule holds for a
 * request's extension JSON, with ads.txt rules answered through an AdsTxtFiles over a temporary
 * folder that holds pub.txt. Kept passes a single candidate through and reports whether it
 * survived. The SSP and Adstxt tables pin each operator and each kind of malformed input, and the
 * last test mixes several candidates and requests, including a request with no extension passed to
 * ExtensionFilter.
 */
#include "qvext/ext_filter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/candidate_ads.h"

namespace qvext {
namespace {

using candidate_ads::Ad;
using candidate_ads::Ids;

namespace fs = std::filesystem;

class ExtFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_);
    // This line lists pub-1 with authority auth-1, the same pair the extension in AdsTxtRule
    // carries.
    std::ofstream(root_ / "pub.txt") << "example.com,pub-1,1,auth-1\n";
  }
  void TearDown() override { fs::remove_all(root_); }

  bool Kept(const std::string& ext, const std::string& limitation) const {
    return CheckReqExtCriteria({Ad(1, 1, limitation)}, ext, files_).size() == 1;
  }

  fs::path root_ = fs::temp_directory_path() / ("ext-filter-test-" + std::to_string(getpid()));
  // The second folder is never created, so every name either resolves in root_ or not at all.
  AdsTxtFiles files_{root_.string(), (root_ / "none").string()};
};

TEST_F(ExtFilterTest, SspRule) {
  struct Case {
    std::string ext;
    std::string limitation;
    bool kept;
  };
  // =~ keeps the ad when ssp equals the value, case-sensitively, and !~ when it differs; == is no
  // SSP operator, and a missing ssp or unreadable JSON fails with either operator.
  const std::vector<Case> cases = {
      {R"({"SSP":"Rubicon"})", "MAX_checkClient_SSP('openx', 'Rubicon',=~)", true},
      {R"({"ssp":"rubicon"})", "MAX_checkClient_SSP(openx, Rubicon,=~)", false},  // case-sensitive
      {R"({"ssp":"rubicon"})", "MAX_checkClient_SSP(openx, Rubicon,!~)", true},
      {R"({"ssp":"Rubicon"})", "MAX_checkClient_SSP(openx, Rubicon,!~)", false},
      {R"({"ssp":"Rubicon"})", "MAX_checkClient_SSP(Rubicon,==)", false},
      {R"({"at":"1"})", "MAX_checkClient_SSP(openx,=~)", false},  // no ssp: false either way
      {R"({"at":"1"})", "MAX_checkClient_SSP(openx,!~)", false},
      {R"({"ssp":"openx",})", "MAX_checkClient_SSP(openx,=~)", false},  // not JSON: nothing read
      {R"({"ssp":"openx"})", "MAX_checkClient_Vendor(x,==) and MAX_checkClient_SSP(openx,=~)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ext + " " + c.limitation);
    EXPECT_EQ(Kept(c.ext, c.limitation), c.kept);
  }
}

TEST_F(ExtFilterTest, AdsTxtRule) {
  const std::string listed = R"({"ads_txt":{"status":1,"auth_id":"auth-1","pub_id":"pub-1"}})";
  struct Case {
    std::string ext;
    std::string limitation;
    bool kept;
  };
  // Only status 1 with a non-empty pub_id and a plain name found in the folder keeps the ad; ==
  // and != give the same answer, while =~ never keeps it.
  const std::vector<Case> cases = {
      {listed, "MAX_checkClient_Adstxt('pub.txt',==)", true},
      {listed, "MAX_checkClient_Adstxt(pub.txt,!=)", true},  // the operator does not invert the answer
      {listed, "MAX_checkClient_Adstxt(pub.txt,=~)", false},
      {listed, "MAX_checkClient_Adstxt( pub.txt,==)", false},  // the name is not trimmed
      {listed, "MAX_checkClient_Adstxt(other.txt,==)", false},
      {listed, "MAX_checkClient_Adstxt(../pub.txt,==)", false},
      {listed, "MAX_checkClient_Adstxt(,==)", false},
      {R"({"ads_txt":{"status":2,"auth_id":"auth-1","pub_id":"pub-1"}})", "MAX_checkClient_Adstxt(pub.txt,==)", false},
      {R"({"ads_txt":{"status":1,"auth_id":"auth-1","pub_id":""}})", "MAX_checkClient_Adstxt(pub.txt,==)", false},
      {R"({"ssp":"x"})", "MAX_checkClient_Adstxt(pub.txt,==)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ext + " " + c.limitation);
    EXPECT_EQ(Kept(c.ext, c.limitation), c.kept);
  }
}

TEST_F(ExtFilterTest, EachRequestAndEachAdStandsAlone) {
  const CandidateList ads = {Ad(1, 5, "MAX_checkClient_SSP(openx,=~)"), Ad(2, 5, "MAX_checkClient_SSP(openx,!~)"),
                             Ad(3, 5, "MAX_checkClient_SSP(openx)"), Ad(4, 5, "true")};
  // With ssp openx only ads 1 and 4 stay: 2 is negated, 3 has no operator and fails, and the rule
  // "true" of 4 holds for any request.
  EXPECT_EQ(Ids(CheckReqExtCriteria(ads, R"({"ssp":"openx"})", files_)), (std::vector<int64_t>{1, 4}));
  EXPECT_EQ(Ids(CheckReqExtCriteria(ads, R"({"at":"2"})", files_)), (std::vector<int64_t>{4}));
  // A default Request carries no extension, and ExtensionFilter then keeps every candidate.
  openrtb3::Request req;
  EXPECT_EQ(Ids(ExtensionFilter(ads, &req, files_)), (std::vector<int64_t>{1, 2, 3, 4}));  // no extension
}

}  // namespace
}  // namespace qvext
