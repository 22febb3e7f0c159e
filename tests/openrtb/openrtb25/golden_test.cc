// The standard's simple banner example request, decoded and written back by the model's rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "json/decode.h"
#include "json/encode.h"
#include "openrtb/openrtb25/bid_request.h"

namespace {

std::string ReadTestData(const std::string& name) {
  const char* source_dir = QV_SOURCE_DIR;  // set by the build for every test
  std::ifstream in(std::string(source_dir ? source_dir : ".") + "/tests/openrtb/openrtb25/testdata/" + name);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

TEST(GoldenTest, SimpleBannerWrittenBack) {
  std::string input = ReadTestData("simple_banner.json");
  ASSERT_FALSE(input.empty());
  openrtb25::BidRequest request;
  ASSERT_TRUE(qvjson::Decode(input, request).ok());
  std::string out;
  ASSERT_EQ(qvjson::Encode(request, out), qvjson::EncodeStatus::kOk);
  // Declaration order; "metric" of the impression and "at" always written; the banner's "pos" 0 left out; the
  // site's inventory members in line ahead of "page".
  EXPECT_EQ(out,
            R"({"id":"80ce30c53c16e6ede735f123ef6e32361bfc7b22",)"
            R"("imp":[{"id":"1","metric":null,"banner":{"w":300,"h":250},"bidfloor":0.03}],)"
            R"("site":{"id":"102855","domain":"www.foobar.com","cat":["IAB3-1"],)"
            R"("publisher":{"id":"8953","name":"foobar.com","cat":["IAB3-1"],"domain":"foobar.com"},)"
            R"("page":"http://www.foobar.com/1234.html "},)"
            R"("device":{"ua":"Mozilla/5.0 (Macintosh; Intel Mac OS X 10_6_8) AppleWebKit/537.13 (KHTML, like Gecko) )"
            R"(Version/5.1.7 Safari/534.57.2","ip":"123.145.167.10"},)"
            R"("user":{"id":"55816b39711f9b5acf3b90e313ed29e51665623f"},"at":1,"cur":["USD"]})");
}

TEST(GoldenTest, FullRequestIsStableAfterOneRoundTrip) {
  std::string input = ReadTestData("full_request.json");
  ASSERT_FALSE(input.empty());
  openrtb25::BidRequest first;
  ASSERT_TRUE(qvjson::Decode(input, first).ok());
  std::string once;
  ASSERT_EQ(qvjson::Encode(first, once), qvjson::EncodeStatus::kOk);
  openrtb25::BidRequest second;
  ASSERT_TRUE(qvjson::Decode(once, second).ok());
  std::string twice;
  ASSERT_EQ(qvjson::Encode(second, twice), qvjson::EncodeStatus::kOk);
  EXPECT_EQ(once, twice);
  EXPECT_EQ(second.Imp[1].Video->Sequence, 1);
  EXPECT_EQ(second.Site->Inventory.Content->Context, 1);
  EXPECT_EQ(second.Imp[0].Pmp->Deals[0].AuctionType, 1);
}

}  // namespace
