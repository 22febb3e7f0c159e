// The seventeen documents, byte for byte (golden files under golden/), and as XML that parses with ordinary
// and with hostile values. QV_UPDATE_GOLDEN=1 rewrites the golden files from the current output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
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

std::string Build(const Layout& layout, bool hostile) {
  qvvideoad::VastLookups lookups("qvvAdv", "qvvCat");
  FillLookups(lookups, hostile);
  const qvvideoad::VastSetup setup = FixedSetup(lookups);
  const qvgetad::GetAd ad = ShapeAd(hostile ? HostileAd() : OrdinaryAd(), layout);
  const std::string cookie = hostile ? kHostileUrl : "c0ffee";
  const std::string bid = hostile ? kHostileUrl : "25abc_2026121410";
  if (layout.audio) {
    openrtb25::Audio audio;
    audio.API = {1, 2};
    audio.CompanionAd = {openrtb25::Banner{}};
    const qvaudioad::CompanionSearch companions = OneCompanion();
    return qvaudioad::GetVastXML(ad, nullptr, &audio, Details(hostile), bid, "1", cookie, UnusedRedis(), setup,
                                 &companions)
        .vastxml;
  }
  openrtb25::Video video;
  video.Api = {1, 2};
  return qvvideoad::GetVastXML(ad, nullptr, &video, Details(hostile), bid, "1", cookie, UnusedRedis(), setup).vastxml;
}

std::string GoldenPath(const std::string& name) {
  return std::string(QV_SOURCE_DIR) + "/tests/qvvideoad/golden/" + name + ".xml";
}

class VastDocumentTest : public ::testing::TestWithParam<Layout> {};

TEST_P(VastDocumentTest, MatchesItsGoldenFileByteForByte) {
  const std::string document = Build(GetParam(), false);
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

TEST_P(VastDocumentTest, ParsesWithOrdinaryAndHostileValues) {
  for (bool hostile : {false, true}) {
    const std::string document = Build(GetParam(), hostile);
    std::string error;
    EXPECT_TRUE(testsupport::ParsesAsXml(document, error)) << (hostile ? "hostile: " : "ordinary: ") << error << "\n"
                                                           << document;
  }
}

TEST_P(VastDocumentTest, HostileValuesComeBackUnchangedFromTheParser) {
  const std::string document = Build(GetParam(), true);
  std::string title;
  if (testsupport::FirstElementText(document, "AdTitle", title)) {
    EXPECT_NE(title.find(kHostile), std::string::npos) << title;
  }
  std::string description;
  if (testsupport::FirstElementText(document, "Description", description)) {
    EXPECT_EQ(description, kHostile);
  }
}

INSTANTIATE_TEST_SUITE_P(AllLayouts, VastDocumentTest, ::testing::ValuesIn(AllLayouts()),
                         [](const ::testing::TestParamInfo<Layout>& param) { return param.param.name; });

}  // namespace
