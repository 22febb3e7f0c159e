// Runs against the MariaDB and Redis of scripts/services.sh (label "integration"), with the banner test data.
#include "qvbannerad/bannerad.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/banner_testing.h"

namespace {

using banner_testing::Ids;
using qvgetad::CandidateList;

// Builds a display format of the given width and height.
openrtb3::Displayfmt Format(int64_t w, int64_t h) {
  openrtb3::Displayfmt format;
  format.W = w;
  format.H = h;
  return format;
}

class BannerStageTest : public banner_testing::BannerStoresTest {};

// The 2.5 stage searches by the banner's w and h and its first mime type. The Format list is not
// read, so only ad 7122 matches.
TEST_F(BannerStageTest, Stage25SearchesTheBannerSizeAndFirstMimeType) {
  openrtb25::Banner banner;
  banner.W = 728;
  banner.H = 90;
  banner.Mimes = {"text/html", "image/jpg"};
  banner.Format = {openrtb25::Format{300, 250, {}}};  // not read
  qvjson::List<openrtb25::Deal> deals;
  EXPECT_EQ(Ids(qvbannerad::GetBannerads25(banner, 71, 0, deals, redis())), std::vector<int64_t>{7122});

  // Private: one copy per matching deal, each bidding with its own deal.
  openrtb25::Banner banner_private;
  banner_private.W = 300;
  banner_private.H = 250;
  // With the flag after 71 set to 1, the matching ad comes back once per deal, in the order of the
  // deals list.
  for (const char* id : {"deal-b", "deal-a"}) deals.emplace_back().ID = id;
  CandidateList copies = qvbannerad::GetBannerads25(banner_private, 71, 1, deals, redis());
  ASSERT_EQ(Ids(copies), (std::vector<int64_t>{7133, 7133}));
  EXPECT_EQ(copies[0].BidDealId(), "deal-b");
  EXPECT_EQ(copies[1].BidDealId(), "deal-a");
}

// The 3.0 stage searches each format and prints the list it found, followed by a line of d's, to
// stdout. The expected text lists each field in order, with empty texts as runs of blanks.
TEST_F(BannerStageTest, Stage3SearchesEveryFormatAndWritesItsDebugLines) {
  qvjson::List<openrtb3::Displayfmt> formats{Format(300, 250), Format(728, 90)};
  qvjson::List<openrtb3::Deal> deals;
  testing::internal::CaptureStdout();
  CandidateList list = qvbannerad::GetBannerads({"image/gif"}, formats, 71, 0, deals, redis());
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(Ids(list), (std::vector<int64_t>{7121, 7124}));
  // Every field in field order, empty texts included; nullable values as {value valid}.
  EXPECT_EQ(out.rfind("[{7121 7101 Northwind Shoes 7111 shoes web web shoes.jpg     map[] 300 250 1 "
                      "https://northwind.example/shoes   9.0000 {",
                      0),
            0u)
      << out;
  EXPECT_NE(out.find(" true} 1 3  0 0  0 0  "), std::string::npos) << out;
  EXPECT_NE(out.find("} {7124 7102 Harbor <Travel> & Co 7112 travel gif web travel.gif"), std::string::npos) << out;
  EXPECT_TRUE(out.ends_with(" { false}}]\nddddddddddddddd\n")) << out;

  // Here the copies follow the deals list as deal-a then deal-b.
  for (const char* id : {"deal-a", "deal-b"}) deals.emplace_back().ID = id;
  CandidateList copies = qvbannerad::GetBannerads({"image/jpg"}, {Format(300, 250)}, 71, 1, deals, redis());
  ASSERT_EQ(Ids(copies), (std::vector<int64_t>{7133, 7133}));
  EXPECT_EQ(copies[0].BidDealId(), "deal-a");
  EXPECT_EQ(copies[1].BidDealId(), "deal-b");
}

TEST_F(BannerStageTest, AFailedSearchIsLoggedAndHandsOnAnEmptyList) {
  // A placement without formats makes the size clause "()", which the database rejects.
  ForgetKey("_71_web_0");
  testing::internal::CaptureStdout();
  // An empty format list still prints an empty list and the d line before the failure is logged.
  CandidateList none = qvbannerad::GetBannerads({"image/jpg"}, {}, 71, 0, {}, redis());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[]\nddddddddddddddd\n");
  EXPECT_TRUE(none.empty());
  std::vector<std::string> lines = log_.Messages();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "Error :  " + lines[0]) << "the database's error, once from the query and once here";

  // A row that fails to read after ten good ones.
  openrtb25::Banner banner;
  banner.W = 300;
  banner.H = 250;
  // Client 7902's data holds a row that fails to read. The logged error names the "width" column.
  ForgetKey("300_250_7902_NULL_0");
  testing::internal::CaptureStdout();
  EXPECT_TRUE(qvbannerad::GetBannerads25(banner, 7902, 0, {}, redis()).empty());
  testing::internal::GetCapturedStdout();
  lines = log_.Messages();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2].rfind("Error :  ", 0), 0u) << lines[2];
  EXPECT_NE(lines[2].find("\"width\""), std::string::npos) << lines[2];

  // The database out of reach.
  banner.W = 300000 + getpid();  // nothing cached for it
  Disconnect();
  testing::internal::CaptureStdout();
  EXPECT_TRUE(qvbannerad::GetBannerads25(banner, 71, 0, {}, redis()).empty());
  testing::internal::GetCapturedStdout();
  // Reconnected so the database is back for the checks that follow.
  Reconnect();
  EXPECT_EQ(log_.Messages().back().rfind("Error :  ", 0), 0u) << log_.Messages().back();
}

}  // namespace
