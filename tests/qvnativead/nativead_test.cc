// Runs against the MariaDB of scripts/services.sh (label "integration"), with the native test data.
#include "qvnativead/nativead.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/banner_testing.h"

namespace {

using banner_testing::Ids;

// Wraps the banner store fixture with stdout capture, so the stage's printed lines stay out of the
// test output; TearDown reads the capture back, which also ends it before the next test.
class NativeStageTest : public banner_testing::BannerStoresTest {
 protected:
  void SetUp() override {
    BannerStoresTest::SetUp();
    testing::internal::CaptureStdout();  // the data-object lines
  }
  void TearDown() override { testing::internal::GetCapturedStdout(); }
};

// A native format for a w by h image with a title of length 25; every other field keeps its
// default.
qvgetad_models::NativeFmt Image(int64_t w, int64_t h) {
  qvgetad_models::NativeFmt fmt;
  fmt.imgW = w;
  fmt.imgH = h;
  fmt.titleLen = 25;
  return fmt;
}

// With empty deal lists, both stages return the same three banners for a 1200x627 image.
TEST_F(NativeStageTest, BothStagesSearchTheNativeBannersWithTheirOwnDeals) {
  qvjson::List<openrtb25::Deal> deals25;
  qvjson::List<openrtb3::Deal> deals3;
  EXPECT_EQ(Ids(qvnativead::GetNativeads25(Image(1200, 627), 81, 0, deals25)),
            (std::vector<int64_t>{7321, 7322, 7324}));
  EXPECT_EQ(Ids(qvnativead::GetNativeads(Image(1200, 627), 81, 0, deals3)), (std::vector<int64_t>{7321, 7322, 7324}));

  // Each stage gets a deal ID of its own, so Matched_deal shows that each stage matched from its
  // own list and not from the other's.
  deals25.emplace_back().ID = "nd-2";
  deals3.emplace_back().ID = "nd-1";
  auto private25 = qvnativead::GetNativeads25(Image(1200, 627), 81, 1, deals25);
  auto private3 = qvnativead::GetNativeads(Image(1200, 627), 81, 1, deals3);
  ASSERT_EQ(Ids(private25), std::vector<int64_t>{7329});
  ASSERT_EQ(Ids(private3), std::vector<int64_t>{7329});
  EXPECT_EQ(private25[0].Matched_deal, "nd-2");
  EXPECT_EQ(private3[0].Matched_deal, "nd-1");
}

TEST_F(NativeStageTest, AFailedSearchIsLoggedAloneAndGivesAnEmptyList) {
  const int64_t width = 300000 + getpid();  // nothing cached, so the search must ask the database
  // With the database gone, the search cannot be answered and must come back as an empty list.
  Disconnect();
  const size_t before = log_.Messages().size();
  qvjson::List<openrtb25::Deal> deals25;
  EXPECT_TRUE(qvnativead::GetNativeads25(Image(width, 1), 81, 0, deals25).empty());
  Reconnect();
  std::vector<std::string> lines = log_.Messages();
  ASSERT_GE(lines.size(), before + 1);
  // The database client's own line, then the stage's: the same error text alone.
  EXPECT_EQ(lines.back(), lines[lines.size() - 2]);
  // The stage adds no wording of its own, such as an "Error" prefix, to the client's text.
  EXPECT_EQ(lines.back().find("Error"), std::string::npos) << lines.back();
}

}  // namespace
