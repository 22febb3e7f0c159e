// The rules of the document's fragments, seen in the documents the builders write.
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <optional>
#include <string>

#include "qvaudioad/vastxml.h"
#include "qvvideoad/expiry_time.h"
#include "qvvideoad/vast_testing.h"
#include "qvvideoad/vastxml.h"
#include "support/store_testing.h"

namespace {

using namespace vast_testing;

// The document text with the skippable value of the same VastResult, so tests can check both from
// one build.
struct Built {
  std::string xml;
  int64_t skippable = 0;
};

Built BuildVideo(const qvgetad::GetAd& ad, const openrtb25::Video& video,
                 const qvrequest::RequestDetails& details = Details(), std::optional<double> price = kPrice) {
  qvvideoad::VastLookups lookups("qvvAdv", "qvvCat");
  FillLookups(lookups);
  qvvideoad::VastResult result = qvvideoad::GetVastXML(ad, nullptr, &video, details, "25abc_1", "1", "c0ffee", price,
                                                       UnusedRedis(), FixedSetup(lookups));
  return {result.vastxml, result.skippable};
}

// Same build with the video in the 3.0 slot, used to show that both versions give one document.
Built BuildVideo3(const qvgetad::GetAd& ad, const openrtb3::Video& video) {
  qvvideoad::VastLookups lookups("qvvAdv", "qvvCat");
  FillLookups(lookups);
  qvvideoad::VastResult result = qvvideoad::GetVastXML(ad, &video, nullptr, Details(), "25abc_1", "1", "c0ffee", kPrice,
                                                       UnusedRedis(), FixedSetup(lookups));
  return {result.vastxml, result.skippable};
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Examples from the table: with skip 0, the ad's own offset "00:00:05" becomes the attribute and
// skippable is 1. With skip 1, skipmin 15 and a 10-second video there is no offset, while a
// 30-second one takes skipafter 5. Skippable is 0 in every case where skip is not 0. With no
// offset the tag is written "<Linear >" with a space.
TEST(VideoSkip, FollowsTheRequestsFlagAndTheAdsOwnOffset) {
  struct Case {
    int64_t skip, skipmin, skipafter, duration;
    const char* ad_skip;
    const char* attribute;
    int64_t skippable;
  };
  const Case cases[] = {
      {0, 0, 0, 30, "00:00:05", "<Linear skipoffset=\"00:00:05\">", 1},
      {0, 0, 0, 30, "", "<Linear >", 0},
      {1, 15, 5, 10, "00:00:07", "<Linear >", 0},
      {1, 15, 5, 30, "00:00:07", "<Linear skipoffset=\"00:00:05\">", 0},
      {1, 0, 5, 10, "", "<Linear skipoffset=\"00:00:05\">", 0},
      {1, 0, 0, 10, "", "<Linear >", 0},
      {2, 0, 5, 10, "00:00:07", "<Linear >", 0},
  };
  for (const Case& c : cases) {
    qvgetad::GetAd ad = OrdinaryAd();
    ad.Vast_type = 2;
    ad.Vast_video_duration = {c.duration, true};
    ad.Vast_video_skip_duration = {c.ad_skip, true};
    openrtb25::Video video;
    video.Skip = c.skip;
    video.SkipMin = c.skipmin;
    video.SkipAfter = c.skipafter;
    const Built built = BuildVideo(ad, video);
    EXPECT_TRUE(Has(built.xml, c.attribute)) << c.skip << " " << c.skipmin << " " << c.skipafter;
    EXPECT_EQ(built.skippable, c.skippable) << c.skip << " " << c.skipmin << " " << c.skipafter;
  }
}

// A ".jpeg" in the last path part counts even before ".gz", but a ".jpg" in a folder name does
// not. PNG files and names without an extension get HTMLResource.
TEST(VideoIcon, TheFileExtensionPicksTheResource) {
  const std::pair<const char*, const char*> cases[] = {
      {"icons/logo.jpg", "<StaticResource creativeType=\"image/jpeg\"><![CDATA[icons/logo.jpg]]>"},
      {"logo.jpeg.gz", "<StaticResource creativeType=\"image/jpeg\">"},
      {"icons/logo.png", "<HTMLResource><![CDATA[icons/logo.png]]>"},
      {"icons.jpg/logo", "<HTMLResource>"},
      {"logo", "<HTMLResource>"},
  };
  for (const auto& [file, expected] : cases) {
    qvgetad::GetAd ad = OrdinaryAd();
    ad.Vast_icon_filename = {file, true};
    EXPECT_TRUE(Has(BuildVideo(ad, {}).xml, expected)) << file;
  }
  // When the icon file name is not set, no Icons element is written.
  qvgetad::GetAd without = OrdinaryAd();
  without.Vast_icon_filename = {"", false};
  EXPECT_FALSE(Has(BuildVideo(without, {}).xml, "<Icons>"));
}

// A set creative type wins over the file's extension, and "jpeg" becomes "jpg" from either source.
// An empty type falls back to the extension in lowercase. A name with no dot, such as "ab", is
// used whole.
TEST(VideoOverlay, ImageTypeComesFromTheCreativeTypeOrTheFileName) {
  struct Case {
    const char* creative_type;
    const char* file;
    const char* expected;
  };
  const Case cases[] = {
      {"", "banner.jpeg", "creativeType=\"image/jpg\""},
      {"", "banner.PNG", "creativeType=\"image/png\""},
      {"gif", "banner.png", "creativeType=\"image/gif\""},
      {"jpeg", "x.png", "creativeType=\"image/jpg\""},
      {"", "ab", "creativeType=\"image/ab\""},
  };
  for (const Case& c : cases) {
    qvgetad::GetAd ad = OrdinaryAd();
    ad.Width = ad.Height = -2;
    ad.Vast_creative_type = {c.creative_type, true};
    ad.Filename = c.file;
    EXPECT_TRUE(Has(BuildVideo(ad, {}).xml, c.expected)) << c.file;
  }
}

// This overlay ad's format gives a Wrapper whose NonLinear holds only a click-through, with the
// stored URL in CDATA and spaces around it.
TEST(VideoOverlay, AnyOtherFormatIsAWrapperWithTheShortNonLinear) {
  qvgetad::GetAd ad = OrdinaryAd();
  ad.Width = ad.Height = -2;
  ad.Vast_type = 2;
  ad.Vast_overlay_format = {"VAST_OVERLAY_FORMAT_WRAPPER", true};
  const std::string xml = BuildVideo(ad, {}).xml;
  EXPECT_TRUE(Has(xml, "<Wrapper>"));
  EXPECT_TRUE(Has(xml, "<NonLinear id=\"overlay\">\n<NonLinearClickThrough>"));
  EXPECT_TRUE(Has(xml, "<![CDATA[ https://wrap.example/overlay?x=1&y=2 ]]>"));
}

// The codes on the ad become type and language attributes: type 1 with language 3 gives text/srt
// and zh-CH. An unknown type 9 with no language leaves both attributes empty but still writes the
// URL.
TEST(VideoCaptionsAndMezzanine, CodesAndSourcesPickTheirValues) {
  qvgetad::GetAd ad = OrdinaryAd();
  ad.Vast_4_1_type_file = "1";
  ad.Vast_4_1_language = "3";
  ad.Vast_4_1_url_1 = "https://cdn.example/cc2.xml";
  ad.Vast_4_1_type_file_1 = "3";
  ad.Vast_4_1_language_1 = "2";
  ad.Vast_4_1_url_2 = "https://cdn.example/cc3";
  ad.Vast_4_1_type_file_2 = "9";
  const std::string xml = BuildVideo(ad, {}).xml;
  EXPECT_TRUE(Has(xml, "<ClosedCaptionFile type='text/srt' language='zh-CH'>"));
  EXPECT_TRUE(Has(xml, "<ClosedCaptionFile type='application/ttml+xml' language='zh-TW'>"));
  EXPECT_TRUE(Has(xml, "<ClosedCaptionFile type='' language=''><![CDATA[https://cdn.example/cc3]]>"));

  // Flag 1 with source 1 uses the internal file under the transcoded-video path, and source 2 uses
  // Url_file. An empty internal file, or flag 0, writes no Mezzanine.
  struct Mezz {
    int64_t flag, source;
    const char* internal;
    const char* expected;  // empty: no Mezzanine element
  };
  const Mezz cases[] = {
      {1, 1, "m.mp4", "<Mezzanine><![CDATA[https://bid.example/www/admin/assets/transcoded_video/m.mp4]]>"},
      {1, 2, "m.mp4", "<Mezzanine><![CDATA[https://cdn.example/by-url.mp4]]>"},
      {1, 1, "", ""},
      {0, 2, "m.mp4", ""},
  };
  // The caption fields set above stay on the reused ad, and only the mezzanine fields change
  // between cases.
  for (const Mezz& c : cases) {
    ad.Is_mezzininefile = c.flag;
    ad.Mezzanine_en = c.source;
    ad.Internal_file = c.internal;
    ad.Url_file = "https://cdn.example/by-url.mp4";
    const std::string doc = BuildVideo(ad, {}).xml;
    if (*c.expected) {
      EXPECT_TRUE(Has(doc, c.expected)) << c.flag << c.source;
    } else {
      EXPECT_FALSE(Has(doc, "<Mezzanine>")) << c.flag << c.source;
    }
  }
}

// Only the first MediaFile's type "video/x-mp4" is written as "video/mp4", and the later one with
// bitrate 800 keeps it. The player's 1280 by 720 replaces the size, and with no player size the
// document carries 480 by 640.
TEST(VideoMediaFiles, OnlyTheFirstTypeIsRewrittenAndThePlayerSizeIsUsed) {
  qvgetad::GetAd ad = OrdinaryAd();
  ad.Vast_video_type_1 = {"video/x-mp4", true};
  openrtb25::Video video;
  video.W = 1280;
  video.H = 720;
  const std::string xml = BuildVideo(ad, video).xml;
  EXPECT_TRUE(Has(xml, "width=\"1280\" height=\"720\" maxBitrate=\"2000\" minBitrate=\"500\" type=\"video/mp4\""));
  EXPECT_TRUE(Has(xml,
                  "bitrate=\"800\" width=\"1280\" height=\"720\" maxBitrate=\"2000\" minBitrate=\"500\" "
                  "type=\"video/x-mp4\""));
  EXPECT_TRUE(Has(BuildVideo(ad, {}).xml, "width=\"480\" height=\"640\""));
}

// The exact joined text pins the order: the bid's own impression, then the DMP pixel, then the
// third party's.
TEST(VideoImpressions, DmpPixelComesBeforeTheThirdPartyOne) {
  qvrequest::RequestDetails details = Details();
  details.Set("dmp_pixel", std::string("https://dmp.example/px"));
  const std::string xml = BuildVideo(OrdinaryAd(), {}, details).xml;
  EXPECT_TRUE(Has(xml,
                  "dspid=5]]></Impression><Impression><![CDATA[https://dmp.example/px]]></Impression>"
                  "<Impression><![CDATA[https://3p.example/imp?a=1&b=2]]></Impression>"));
}

// The wrapper's tag URL is written as stored, with its "&" kept inside CDATA. Vast_type 2 writes
// version 3.0, an unlisted type 7 falls back to 4.1, and a 300 by 250 display size gives an empty
// document with skippable 0.
TEST(VideoDocument, WrapperUrlsVersionsAndSizes) {
  qvgetad::GetAd wrapper = OrdinaryAd();
  wrapper.Vast_type = 2;
  wrapper.Get_third_internal_type = 0;
  const std::string xml = BuildVideo(wrapper, {}).xml;
  EXPECT_TRUE(Has(xml, "<![CDATA[https://wrap.example/vast?x=1&y=2]]>")) << "the tag URL stands as stored";
  EXPECT_TRUE(Has(xml, "version=\"3.0\""));

  qvgetad::GetAd other = OrdinaryAd();
  other.Vast_type = 7;
  EXPECT_TRUE(Has(BuildVideo(other, {}).xml, "version=\"4.1\""));

  qvgetad::GetAd display = OrdinaryAd();
  display.Width = 300;
  display.Height = 250;
  const Built none = BuildVideo(display, {});
  EXPECT_EQ(none.xml, "");
  EXPECT_EQ(none.skippable, 0);
}

// The price is what the bid offers, a CPM in dollars whatever the ad's own pricing model, written as the
// shortest decimal that reads back as the bid's price; a price that is no positive number gives no element.
TEST(VideoDocument, PricingStatesTheBidsPrice) {
  // The price is written as the shortest decimal that reads back the same, so 0.1 + 0.2 gives
  // 0.30000000000000004 and 1e-7 gives no exponent. No price, zero, a negative price, NaN or
  // infinity write no Pricing, for each revenue type.
  const struct {
    std::optional<double> price;
    const char* value;  // nullptr: no Pricing element
  } cases[] = {
      {2.51, "2.51"},
      {15, "15"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e-7, "0.0000001"},
      {std::nullopt, nullptr},
      {0, nullptr},
      {-1, nullptr},
      {std::numeric_limits<double>::quiet_NaN(), nullptr},
      {std::numeric_limits<double>::infinity(), nullptr},
  };
  for (const auto& c : cases) {
    for (int64_t revenue_type : {1, 2, 4}) {
      qvgetad::GetAd ad = OrdinaryAd();
      ad.Revenue_type = revenue_type;
      const std::string xml = BuildVideo(ad, {}, Details(), c.price).xml;
      if (c.value) {
        EXPECT_TRUE(
            Has(xml, std::string("<Pricing model=\"cpm\" currency=\"USD\"><![CDATA[") + c.value + "]]></Pricing>"))
            << c.value << " " << revenue_type;
      } else {
        EXPECT_FALSE(Has(xml, "<Pricing")) << revenue_type;
      }
    }
  }
}

// The whole seconds left until the campaign expires, from the time of day; none when it has no expiry (the zero
// time), when it has passed or less than a second is left, or when the cached text is no time.
TEST(VideoExpires, WholeSecondsUntilTheCampaignsExpiry) {
  using std::chrono::milliseconds;
  // Fractional seconds count and the result is floored, so an expiry 1.7 s past the one that gave
  // 1 gives 2. Less than one whole second gives none. A month or day that does not exist, hour 24,
  // a space instead of "T", or an empty text gives none. The ten-year case expects 3653 days,
  // counting the leap days.
  const struct {
    const char* expiry;
    std::chrono::system_clock::time_point now;
    std::optional<int64_t> seconds;
  } cases[] = {
      {"2026-12-31T23:59:59Z", kWallNow, 86400},
      {"2026-12-31T00:00:00Z", kWallNow, 1},
      {"2026-12-31T00:00:00.25Z", kWallNow, 1},
      {"2026-12-31T00:00:00Z", kWallNow + milliseconds(600), std::nullopt},
      {"2026-12-31T00:00:01Z", kWallNow + milliseconds(600), 1},
      {"2026-12-31T00:00:01.7Z", kWallNow + milliseconds(600), 2},
      {"2026-12-30T23:59:59Z", kWallNow, std::nullopt},
      {"2020-01-01T00:00:00Z", kWallNow, std::nullopt},
      {"0001-01-01T00:00:00Z", kWallNow, std::nullopt},
      {"2036-12-30T23:59:59Z", kWallNow, int64_t{3653} * 86400},
      {"2026-13-01T00:00:00Z", kWallNow, std::nullopt},
      {"2027-02-29T00:00:00Z", kWallNow, std::nullopt},
      {"2026-12-31T24:00:00Z", kWallNow, std::nullopt},
      {"2026-12-31 23:59:59", kWallNow, std::nullopt},
      {"", kWallNow, std::nullopt},
  };
  for (const auto& c : cases) {
    // SecondsUntil is called directly with the time of day, so these cases do not depend on the
    // lookups.
    EXPECT_EQ(qvvideoad::SecondsUntil(c.expiry, c.now), c.seconds) << c.expiry;
  }
}

// The same size, skip, skipafter and API in 2.5 and 3.0 form must give byte-equal documents.
TEST(VideoDocument, BothVersionsOfTheSameVideoGiveTheSameDocument) {
  openrtb25::Video video25;
  video25.W = 640;
  video25.H = 360;
  video25.Skip = 1;
  video25.SkipAfter = 5;
  video25.Api = {2};
  openrtb3::Video video;
  video.W = 640;
  video.H = 360;
  video.Skip = 1;
  video.Skipafter = 5;
  video.Api = {2};
  EXPECT_EQ(BuildVideo(OrdinaryAd(), video25).xml, BuildVideo3(OrdinaryAd(), video).xml);
}

// Audio.

Built BuildAudio(const qvgetad::GetAd& ad, const openrtb3::Audio* audio, const openrtb25::Audio* audio25,
                 const qvaudioad::CompanionSearch& companions) {
  // Audio uses its own lookup table names but is filled the same way as video.
  qvvideoad::VastLookups lookups("qvaAdv", "qvaCat");
  FillLookups(lookups);
  qvvideoad::VastResult result = qvaudioad::GetVastXML(ad, audio, audio25, Details(), "25abc_1", "1", "c0ffee", kPrice,
                                                       UnusedRedis(), FixedSetup(lookups), &companions);
  return {result.vastxml, result.skippable};
}

// Finds a banner for every companion except those whose size is 1 x 1, and counts the searches.
struct FakeCompanions {
  // Counts calls to either search, so the tests can show when a companion search is skipped.
  int searches = 0;
  // Both lambdas capture this, so the FakeCompanions must outlive the search it returns.
  qvaudioad::CompanionSearch search() {
    qvgetad::GetAd banner;
    banner.Ad_id = 901;
    banner.Width = 300;
    banner.Height = 250;
    banner.Filename = "a.b.png";
    return qvaudioad::CompanionSearch{
        .display =
            [this, banner](const openrtb3::Display& display, int64_t) {
              ++searches;
              // An empty format list finds the banner, and a first format 1 wide finds nothing.
              return display.Displayfmt.empty() || display.Displayfmt[0].W != 1 ? qvgetad::CandidateList{banner}
                                                                                : qvgetad::CandidateList{};
            },
        .banner25 =
            [this, banner](const openrtb25::Banner& wanted, int64_t) {
              ++searches;
              return wanted.W != 1 ? qvgetad::CandidateList{banner} : qvgetad::CandidateList{};
            },
    };
  }
};

// kEmptyCompanions is the CompanionAds element with no companion. In kOneCompanion, the file name
// "a.b.png" is expected to give "image/b".
constexpr char kEmptyCompanions[] = "<Creative><CompanionAds></CompanionAds></Creative>";
constexpr char kOneCompanion[] =
    "<Creative><CompanionAds><Companion width=\"300\" height=\"250\">\n"
    "<StaticResource creativeType=\"image/b\">";

// In 2.5, an absent list writes no CompanionAds, and an explicitly empty list writes the empty
// element without searching. Each banner is searched once, and a 1-wide one leaves the element
// empty.
TEST(AudioCompanions, Version25AbsentEmptyFoundAndNotFound) {
  openrtb25::Banner found;
  openrtb25::Banner missing;
  missing.W = 1;
  struct Case {
    qvjson::List<openrtb25::Banner> list;
    const char* expected;  // empty: no companion creative
    int searches;
  };
  const Case cases[] = {
      {{}, "", 0},
      {qvjson::List<openrtb25::Banner>::Empty(), kEmptyCompanions, 0},
      {{found}, kOneCompanion, 1},
      {{missing}, kEmptyCompanions, 1},
  };
  for (const Case& c : cases) {
    openrtb25::Audio audio;
    audio.CompanionAd = c.list;
    FakeCompanions fake;
    const std::string xml = BuildAudio(OrdinaryAd(), nullptr, &audio, fake.search()).xml;
    if (*c.expected) {
      EXPECT_TRUE(Has(xml, c.expected)) << c.expected;
    } else {
      EXPECT_FALSE(Has(xml, "<CompanionAds>"));
    }
    EXPECT_EQ(fake.searches, c.searches);
  }
}

// In 3.0, an empty comp list writes no CompanionAds at all, unlike 2.5. Comps with no display or
// no formats write the empty element without searching. A display with an empty format list is
// searched and finds the banner.
TEST(AudioCompanions, Version3EmptyListNoDisplayFormatsAndAnEmptyFormatList) {
  openrtb3::Comp without_formats;
  without_formats.Display.emplace();
  openrtb3::Comp empty_formats;
  empty_formats.Display.emplace();
  empty_formats.Display->Displayfmt = qvjson::List<openrtb3::Displayfmt>::Empty();
  openrtb3::Comp no_display;
  struct Case {
    qvjson::List<openrtb3::Comp> comp;
    const char* expected;
    int searches;
  };
  const Case cases[] = {
      {qvjson::List<openrtb3::Comp>::Empty(), "", 0},
      {{without_formats, no_display}, kEmptyCompanions, 0},
      {{empty_formats}, kOneCompanion, 1},
  };
  for (const Case& c : cases) {
    openrtb3::Audio audio;
    audio.Comp = c.comp;
    FakeCompanions fake;
    const std::string xml = BuildAudio(OrdinaryAd(), &audio, nullptr, fake.search()).xml;
    if (*c.expected) {
      EXPECT_TRUE(Has(xml, c.expected)) << c.expected;
    } else {
      EXPECT_FALSE(Has(xml, "<CompanionAds>"));
    }
    EXPECT_EQ(fake.searches, c.searches);
  }
}

TEST(AudioDocument, OnlyVast41InlineAndSkippableOnlyForVersion3) {
  FakeCompanions fake;
  openrtb25::Audio audio25;
  openrtb3::Audio audio;
  const Built from25 = BuildAudio(OrdinaryAd(), nullptr, &audio25, fake.search());
  EXPECT_EQ(from25.skippable, 0) << "a 2.5 request is never skippable";
  EXPECT_TRUE(Has(from25.xml, "width=\"25\" height=\"25\""));
  const Built from3 = BuildAudio(OrdinaryAd(), &audio, nullptr, fake.search());
  EXPECT_EQ(from3.skippable, 1);

  qvgetad::GetAd vast40 = OrdinaryAd();
  vast40.Vast_type = 3;
  const Built empty = BuildAudio(vast40, &audio, nullptr, fake.search());
  EXPECT_EQ(empty.xml, "");
  EXPECT_EQ(empty.skippable, 1) << "the skippable result is made before the layout test";

  qvgetad::GetAd wrapper = OrdinaryAd();
  wrapper.Get_third_internal_type = 0;
  EXPECT_EQ(BuildAudio(wrapper, &audio, nullptr, fake.search()).xml, "");
}

TEST(AudioDocument, TheSkipOffsetOfAVersion3RequestGoesToTheLogOnly) {
  FakeCompanions fake;
  openrtb3::Audio audio;
  audio.Skip = 1;
  audio.Skipmin = 15;
  audio.Skipafter = 5;
  (void)UnusedRedis();  // its start-up line goes to the log before the capture
  for (int64_t duration : {30, 10}) {
    // A fresh capture for each duration, so each must hold exactly one line. The 30-second ad logs
    // the skipafter offset, and the 10-second one, below skipmin, logs an empty line.
    store_testing::LogCapture log;
    qvgetad::GetAd ad = OrdinaryAd();
    ad.Vast_video_duration = {duration, true};
    const Built built = BuildAudio(ad, &audio, nullptr, fake.search());
    EXPECT_FALSE(Has(built.xml, "skipoffset"));
    const std::vector<std::string> lines = log.Messages();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], duration == 30 ? "skipoffset=\"00:00:05\"" : "") << duration;
  }
}

}  // namespace
