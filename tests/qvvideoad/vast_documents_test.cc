// The seventeen documents, byte for byte (golden files under golden/), as XML that parses with ordinary and
// with hostile values, and with the price and expiry that players read. QV_UPDATE_GOLDEN=1 rewrites the golden
// files from the current output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "qvaudioad/vastxml.h"
#include "qvvideoad/vast_testing.h"
#include "qvvideoad/vastxml.h"
#include "support/xml_check.h"

namespace {

using namespace vast_testing;

struct Layout {
  std::string name;  // the golden file's name
  bool audio = false;
  int64_t vast_type = 4;
  bool linear = true;
  bool is_inline = true;
};

std::vector<Layout> AllLayouts() {
  std::vector<Layout> layouts;
  const char* versions[] = {"20", "30", "40", "41"};
  for (int64_t vast_type = 1; vast_type <= 4; ++vast_type) {
    for (bool linear : {true, false}) {
      for (bool is_inline : {true, false}) {
        layouts.push_back({std::string(linear ? "linear_" : "overlay_") + versions[vast_type - 1] +
                               (is_inline ? "_inline" : "_wrapper"),
                           false, vast_type, linear, is_inline});
      }
    }
  }
  layouts.push_back({"audio_41_inline", true, 4, true, true});
  return layouts;
}

qvgetad::GetAd ShapeAd(qvgetad::GetAd ad, const Layout& layout) {
  ad.Vast_type = layout.vast_type;
  ad.Width = ad.Height = layout.linear ? -3 : -2;
  ad.Get_third_internal_type = layout.is_inline ? 1 : 0;
  if (!layout.is_inline) ad.Vast_overlay_format = {"", false};
  return ad;
}

qvaudioad::CompanionSearch OneCompanion() {
  qvgetad::GetAd banner;
  banner.Ad_id = 901;
  banner.Placement_id = 902;
  banner.Width = 300;
  banner.Height = 250;
  banner.Filename = "a.b.png";
  banner.Url = "https://shop.example/companion";
  qvaudioad::CompanionSearch search;
  search.banner25 = [banner](const openrtb25::Banner&, int64_t) { return qvgetad::CandidateList{banner}; };
  search.display = [banner](const openrtb3::Display&, int64_t) { return qvgetad::CandidateList{banner}; };
  return search;
}

// `expiry`: the campaign's, in place of the one FillLookups keeps.
std::string Build(const Layout& layout, bool hostile = false, std::optional<double> price = kPrice,
                  const std::optional<std::string>& expiry = std::nullopt) {
  qvvideoad::VastLookups lookups("qvvAdv", "qvvCat");
  FillLookups(lookups, hostile);
  if (expiry) lookups.Remember(601, qvvideoad::Cadv{77, "Acme Media", *expiry}, kNow);
  const qvvideoad::VastSetup setup = FixedSetup(lookups);
  const qvgetad::GetAd ad = ShapeAd(hostile ? HostileAd() : OrdinaryAd(), layout);
  const std::string cookie = hostile ? kHostileUrl : "c0ffee";
  const std::string bid = hostile ? kHostileUrl : "25abc_2026121410";
  if (layout.audio) {
    openrtb25::Audio audio;
    audio.API = {1, 2};
    audio.CompanionAd = {openrtb25::Banner{}};
    const qvaudioad::CompanionSearch companions = OneCompanion();
    return qvaudioad::GetVastXML(ad, nullptr, &audio, Details(hostile), bid, "1", cookie, price, UnusedRedis(), setup,
                                 &companions)
        .vastxml;
  }
  openrtb25::Video video;
  video.Api = {1, 2};
  return qvvideoad::GetVastXML(ad, nullptr, &video, Details(hostile), bid, "1", cookie, price, UnusedRedis(), setup)
      .vastxml;
}

std::string GoldenPath(const std::string& name) {
  return std::string(QV_SOURCE_DIR) + "/tests/qvvideoad/golden/" + name + ".xml";
}

class VastDocumentTest : public ::testing::TestWithParam<Layout> {};

TEST_P(VastDocumentTest, MatchesItsGoldenFileByteForByte) {
  const std::string document = Build(GetParam());
  ASSERT_FALSE(document.empty());
  const std::string path = GoldenPath(GetParam().name);
  if (std::getenv("QV_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << document;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path;
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(document, golden.str()) << path;
  // No declaration, no trailing line break.
  EXPECT_EQ(document.rfind("<VAST xmlns:xsi=", 0), 0u);
  EXPECT_TRUE(document.ends_with("</VAST>"));
}

// Every text of the ad, the lookups and the request at once made of XML's special characters and of characters
// that XML does not allow: the document still parses and holds only characters XML allows.
TEST_P(VastDocumentTest, ParsesWithOrdinaryAndHostileValues) {
  for (bool hostile : {false, true}) {
    const std::string document = Build(GetParam(), hostile);
    std::string error;
    EXPECT_TRUE(testsupport::ParsesAsXml(document, error)) << (hostile ? "hostile: " : "ordinary: ") << error << "\n"
                                                           << document;
    EXPECT_TRUE(testsupport::OnlyXmlChars(document)) << (hostile ? "hostile: " : "ordinary: ") << document;
  }
}

TEST_P(VastDocumentTest, HostileValuesComeBackFromTheParserWithoutTheForbiddenCharacters) {
  const std::string document = Build(GetParam(), true);
  std::string title;
  if (testsupport::FirstElementText(document, "AdTitle", title)) {
    EXPECT_NE(title.find(kHostileKept), std::string::npos) << title;
  }
  for (const char* element : {"Description", "Advertiser"}) {
    std::string text;
    if (testsupport::FirstElementText(document, element, text)) {
      EXPECT_EQ(text, kHostileKept) << element;
    }
  }
  std::string category;
  if (testsupport::FirstElementText(document, "Category", category)) {
    EXPECT_EQ(category, kHostileKept);
  }
}

// The bid's price in the form every VAST schema reads, where the layout has a Pricing element (all but VAST
// 2.0); the whole seconds left until the campaign expires in VAST 4.1. Without a price no Pricing; without an
// expiry, or one that has passed, no Expires.
TEST_P(VastDocumentTest, PricingAndExpiresAreWhatPlayersRead) {
  const Layout& layout = GetParam();
  const bool priced = layout.vast_type != 1;
  const bool expiring = layout.vast_type == 4;
  const std::string document = Build(layout);
  ASSERT_EQ(testsupport::CountElements(document, "Pricing"), priced ? 1 : 0) << document;
  if (priced) {
    std::string model, currency, price;
    EXPECT_TRUE(testsupport::FirstElementAttribute(document, "Pricing", "model", model));
    EXPECT_TRUE(testsupport::FirstElementAttribute(document, "Pricing", "currency", currency));
    EXPECT_TRUE(testsupport::FirstElementText(document, "Pricing", price));
    EXPECT_EQ(model, "cpm");
    EXPECT_EQ(currency, "USD");
    EXPECT_EQ(price, "2.51");
    EXPECT_EQ(testsupport::CountElements(document, "model") + testsupport::CountElements(document, "currency"), 0);
  }
  std::string expires;
  EXPECT_EQ(testsupport::FirstElementText(document, "Expires", expires), expiring) << document;
  if (expiring) {
    EXPECT_EQ(expires, std::to_string(kSecondsToExpiry));
  }

  const std::string unpriced = Build(layout, false, std::nullopt);
  EXPECT_EQ(testsupport::CountElements(unpriced, "Pricing"), 0) << unpriced;
  for (const char* expiry : {qvvideoad::kZeroTime.data(), "2026-12-30T23:59:58Z"}) {
    const std::string unexpiring = Build(layout, false, kPrice, expiry);
    EXPECT_EQ(testsupport::CountElements(unexpiring, "Expires"), 0) << expiry << "\n" << unexpiring;
    std::string error;
    EXPECT_TRUE(testsupport::ParsesAsXml(unexpiring, error)) << error;
  }
}

INSTANTIATE_TEST_SUITE_P(AllLayouts, VastDocumentTest, ::testing::ValuesIn(AllLayouts()),
                         [](const ::testing::TestParamInfo<Layout>& param) { return param.param.name; });

}  // namespace
