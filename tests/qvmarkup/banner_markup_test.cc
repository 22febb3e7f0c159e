/*
 * Tests the banner markup builders by comparing whole strings: BannerMarkup25 builds the 2.5 form
 * and BannerMarkup the 3.0 form, both fed viewer URLs from MakeViewerUrls and a token function.
 * The storage type, matched exactly and case-sensitively, picks the form. "web" gives image-ad
 * XML; in 2.5 with a web response type of exactly "html" it gives a banner link instead. "txt"
 * gives a text link and "html" the ad's template. Anything else gives empty markup, and 3.0 wraps
 * html and txt in a document.write script. Further tests check escaping, well-formed XML with
 * hostile values, and fresh lowercase-hex default tokens.
 */
#include <gtest/gtest.h>

#include <string>

#include "markup_fixture.h"
#include "qvmarkup/markup_banner.h"
#include "support/xml_check.h"

namespace {

using namespace qvad_test;

// The fixture's expected URLs show these bases: the server with port 8080, and images under
// /www/images/ with no port.
const qvmarkup::UrlBases kBases = qvmarkup::UrlBases::ForHost(kHost);

// Fixed tokens, told apart by their size: 5 bytes for a beacon block, 4 for a script variable.
std::string FixedToken(int64_t bytes) { return bytes == 5 ? "0123456789" : bytes == 4 ? "89abcdef" : "wrong-size"; }

// Gives a zero-size image with single-quoted attributes; url is taken as markup text, so an empty
// url gives src=''.
std::string BeaconImage(const std::string& url) {
  return "<img src='" + url + "' width='0' height='0' alt='' style='width: 0px; height: 0px;' />";
}

// The block id carries the 5-byte token, which FixedToken gives as ten hex digits.
std::string BeaconBlock(const std::string& images) {
  return "<div id='beacon_0123456789' style='position: absolute; left: 0px; top: 0px; visibility: hidden;'>" + images +
         "</div>";
}

// The image URL and the 300 by 250 size match PlainAd; click and beacons are spliced in unchanged,
// so callers pass text already escaped for markup.
std::string ImageAdXml(const std::string& click, const std::string& beacons) {
  return "<?xml version='1.0'?><ad xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' modelVersion='0.9'>"
         "<imageAd><clickUrl>" +
         click +
         "</clickUrl><imgUrl>https://dsp.example.com/www/images/a1b2c3.jpg</imgUrl><width>300</width>"
         "<height>250</height><additionalText></additionalText><beacons>" +
         beacons + "</beacons></imageAd></ad>";
}

// The text script after its impression URL: the image's end, the line feed escape, the end of the string.
constexpr const char* kTextScriptEnd =
    R"(' width='0' height='0' alt='' style='width: 0px; height: 0px;' /></div>\n";document.write(OX_89abcdef);)";

// v25 selects BannerMarkup25, which alone reads web_response_type; want is the whole expected
// markup, and empty when no form applies.
struct Case {
  const char* name;
  bool v25;
  const char* storagetype;
  const char* web_response_type;
  std::string want;
};

// The base ad is copied so each case sets its own storage type, and the URLs are made from that
// copy.
void Check(const qvmarkup::MarkupAd& base_ad, const std::string& dmp_pixel, const Case& c) {
  qvmarkup::MarkupAd ad = base_ad;
  ad.Storagetype = c.storagetype;
  qvmarkup::ViewerUrls urls = qvmarkup::MakeViewerUrls(kBases, kClickSecret, ad, kBidId, kCookieId);
  // FixedToken replaces the random tokens so the markup can be compared byte for byte.
  std::string got = c.v25 ? qvmarkup::BannerMarkup25(kBases, ad, urls, dmp_pixel, c.web_response_type, FixedToken)
                          : qvmarkup::BannerMarkup(kBases, ad, urls, FixedToken);
  EXPECT_EQ(got, c.want) << c.name;
}

TEST(BannerMarkupTest, EveryFormByStorageType) {
  const std::string click = kClickUrlInMarkup, imp = kImpressionUrlInMarkup, sync = kCookieSyncUrlInMarkup;
  // The usual empty DMP pixel: an empty third beacon.
  const std::string beacons25 = BeaconBlock(BeaconImage(imp) + BeaconImage("") + BeaconImage(sync));
  // In the XML the three beacons run impression, cookie sync, then DMP pixel, while the HTML block
  // runs impression, DMP pixel, cookie sync.
  const std::string xml25 =
      ImageAdXml(click, "<beacon>" + imp + "</beacon><beacon>" + sync + "</beacon><beacon></beacon>");
  const Case cases[] = {
      {"2.5 web: image-ad XML", true, "web", "", xml25},
      {"2.5 web, web response type exactly html: banner HTML", true, "web", "html",
       "<a href='" + click +
           "' target='_blank'><img src='https://dsp.example.com/www/images/a1b2c3.jpg' width='300' height='250' "
           "alt='' title='' border='0'></a>" +
           beacons25},
      {"2.5 web, web response type in other case", true, "web", "HTML", xml25},
      {"2.5 html: the template as it stands", true, "html", "html", "<div class=\"ad\">Hi</div>" + beacons25},
      {"2.5 txt: text link", true, "txt", "", "<a href='" + click + "' target='_blank'>Big sale</a>" + beacons25},
      {"2.5 storage type in other case: no markup", true, "Web", "", ""},
      {"2.5 storage type in capitals: no markup", true, "WEB", "", ""},
      {"2.5 trailing blank: no markup", true, "txt ", "", ""},
      {"2.5 other storage type: no markup", true, "gif", "", ""},
      {"2.5 leading blank: no markup", true, " web", "", ""},
      {"2.5 no storage type: no markup", true, "", "", ""},
      {"3.0 web: two beacons, web response type not read", false, "web", "html",
       ImageAdXml(click, "<beacon>" + imp + "</beacon><beacon>" + sync + "</beacon>")},
      {"3.0 html: script", false, "html", "",
       R"(var OX_89abcdef = '';OX_89abcdef += "\u003cdiv class=\"ad\">Hi\u003c/div>)" + BeaconBlock(BeaconImage(imp)) +
           R"(";document.write(OX_89abcdef);)"},
      {"3.0 txt: script", false, "txt", "",
       "var OX_89abcdef = '';\n\t\t\t\t\t\t\t\tOX_89abcdef += \"<a href='" + click +
           "' target='_blank'>Big sale</a><div id='beacon_0123456789' style='position: absolute; left: 0px; "
           "top: 0px; visibility: hidden;'><\"+\"img src='" +
           imp + kTextScriptEnd},
      {"3.0 storage type in capitals: no markup", false, "WEB", "", ""},
      {"3.0 storage type in other case: no markup", false, "Html", "", ""},
      {"3.0 other storage type: no markup", false, "gif", "", ""},
  };
  // Every case uses PlainAd and an empty DMP pixel.
  for (const Case& c : cases) Check(PlainAd(), "", c);
}

// Texts of the ad and of the exchange account that would end an attribute, a text, a string or a script.
TEST(BannerMarkupTest, ValuesAreEscapedWhereTheyLand) {
  qvmarkup::MarkupAd ad = PlainAd();
  ad.Url = "https://shop.example.com/p?a=1&b=\"x\"#top";
  ad.Bannertext = "<script>alert('x')</script>";
  ad.Htmltemplate = "<p>it's</p>\n<script>var a = \"</script>\";</script>";
  const std::string dmp_pixel = "https://dmp.example/px?a=1&b=']]>";

  // The landing page is percent-encoded as oadest, and then each "&" of the URL is written as
  // "&amp;". The sig differs from kClickUrl's because the signature covers the landing page.
  const std::string click =
      "https://dsp.example.com:8080/click_url?bannerid=154&amp;zoneid=0&amp;oadest=https%3A%2F%2Fshop.example.com"
      "%2Fp%3Fa%3D1%26b%3D%22x%22%23top&amp;bidid=2565a1b2c3d4e5f60718293a4b_2024151430"
      "&amp;cookieid=0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e&amp;campaignid=12"
      "&amp;sig=6d13704cc1eec43e0cc8f6aa64a4622a6b67877170f65fa0b9952757db469c2f";
  const std::string imp = kImpressionUrlInMarkup, sync = kCookieSyncUrlInMarkup;
  // The DMP pixel is escaped for markup: "&" to "&amp;", "'" to "&#39;", ">" to "&gt;".
  const std::string dmp = "https://dmp.example/px?a=1&amp;b=&#39;]]&gt;";
  const std::string text = "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;";
  const std::string beacons25 = BeaconBlock(BeaconImage(imp) + BeaconImage(dmp) + BeaconImage(sync));
  const Case cases[] = {
      {"2.5 web", true, "web", "",
       ImageAdXml(click, "<beacon>" + imp + "</beacon><beacon>" + sync + "</beacon><beacon>" + dmp + "</beacon>")},
      {"2.5 txt", true, "txt", "", "<a href='" + click + "' target='_blank'>" + text + "</a>" + beacons25},
      {"2.5 html: the advertiser's HTML is markup", true, "html", "",
       "<p>it's</p>\n<script>var a = \"</script>\";</script>" + beacons25},
      {"3.0 txt", false, "txt", "",
       "var OX_89abcdef = '';\n\t\t\t\t\t\t\t\tOX_89abcdef += \"<a href='" + click + "' target='_blank'>" + text +
           "</a><div id='beacon_0123456789' style='position: absolute; left: 0px; top: 0px; visibility: hidden;'>"
           "<\"+\"img src='" +
           imp + kTextScriptEnd},
      {"3.0 html", false, "html", "",
       R"(var OX_89abcdef = '';OX_89abcdef += "\u003cp>it\'s\u003c/p>\n\u003cscript>var a = \"\u003c/script>\";)"
       R"(\u003c/script>)" +
           BeaconBlock(BeaconImage(imp)) + R"(";document.write(OX_89abcdef);)"},
  };
  for (const Case& c : cases) Check(ad, dmp_pixel, c);
}

// Stored texts made of XML's special characters and of characters that XML does not allow, in the image file,
// the landing page and the exchange's DMP pixel: the image-ad XML of both versions still parses, holds only
// characters XML allows, and gives the texts back without the forbidden ones.
TEST(BannerMarkupTest, ImageAdXmlStaysWellFormedWithHostileValues) {
  // kept is the text with what XML forbids dropped: controls other than tab, CR and LF go but \x7f
  // stays; U+FFFE, U+FFFF, a lone 0xff byte and a cut lead byte go too.
  const struct {
    const char* what;
    std::string text;
    std::string kept;
  } rows[] = {
      {"CDATA end", "a]]>b", "a]]>b"},
      {"markup", "<b a=\"1\" c='2'>&amp;&</b>", "<b a=\"1\" c='2'>&amp;&</b>"},
      {"control characters", std::string("a\x07\x1b\x01") + "b\tc\r\nd\x7f" + std::string(1, '\0') + "e",
       "ab\tc\r\nd\x7f"
       "e"},
      {"non-characters and broken UTF-8",
       "a\xef\xbf\xbe\xef\xbf\xbf\xff\xc3"
       "b\xc3\xa9",
       "ab\xc3\xa9"},
  };
  for (const auto& row : rows) {
    for (bool v25 : {true, false}) {
      SCOPED_TRACE(std::string(row.what) + (v25 ? " 2.5" : " 3.0"));
      qvmarkup::MarkupAd ad = PlainAd();
      // The text lands in the image file name, the landing page and, for 2.5, the DMP pixel
      // argument below.
      ad.Filename = row.text;
      ad.Url = row.text;
      qvmarkup::ViewerUrls urls = qvmarkup::MakeViewerUrls(kBases, kClickSecret, ad, kBidId, kCookieId);
      const std::string xml = v25 ? qvmarkup::BannerMarkup25(kBases, ad, urls, row.text, "", FixedToken)
                                  : qvmarkup::BannerMarkup(kBases, ad, urls, FixedToken);
      std::string error;
      ASSERT_TRUE(testsupport::ParsesAsXml(xml, error)) << error << "\n" << xml;
      EXPECT_TRUE(testsupport::OnlyXmlChars(xml)) << xml;
      std::string image;
      ASSERT_TRUE(testsupport::FirstElementText(xml, "imgUrl", image));
      // The parser reads a carriage return as a line feed.
      std::string want = "https://dsp.example.com/www/images/" + row.kept;
      // Only the first CR LF is adjusted, which is enough because each row holds at most one.
      if (size_t cr = want.find("\r\n"); cr != std::string::npos) want.erase(cr, 1);
      EXPECT_EQ(image, want);
      // 2.5 adds the DMP pixel as a third beacon.
      EXPECT_EQ(testsupport::CountElements(xml, "beacon"), v25 ? 3 : 2);
    }
  }
}

// Empty text also counts as lower hex, because find_first_not_of finds nothing in it.
bool IsLowerHex(const std::string& text) { return text.find_first_not_of("0123456789abcdef") == std::string::npos; }

TEST(BannerMarkupTest, EveryMarkupDrawsItsOwnTokens) {
  qvmarkup::MarkupAd ad = PlainAd();
  ad.Storagetype = "html";
  qvmarkup::ViewerUrls urls = qvmarkup::MakeViewerUrls(kBases, kClickSecret, ad, kBidId, kCookieId);
  // Takes the text between "beacon_" and the next single quote.
  auto beacon_id = [](const std::string& markup) {
    size_t at = markup.find("beacon_") + 7;
    return markup.substr(at, markup.find('\'', at) - at);
  };
  // With no token function given, the builders draw their own tokens. The 5-byte token shows as 10
  // hex digits, and two calls give different ids.
  std::string first = beacon_id(qvmarkup::BannerMarkup25(kBases, ad, urls, "", ""));
  std::string second = beacon_id(qvmarkup::BannerMarkup25(kBases, ad, urls, "", ""));
  EXPECT_EQ(first.size(), 10u);
  EXPECT_TRUE(IsLowerHex(first)) << first;
  EXPECT_NE(first, second);

  std::string script = qvmarkup::BannerMarkup(kBases, ad, urls);
  // The name starts after "var OX_", at offset 7, and is the 8 hex digits of the 4-byte token.
  std::string variable = script.substr(7, 8);  // "var OX_" + 8 hex digits
  EXPECT_TRUE(IsLowerHex(variable)) << script;
  EXPECT_TRUE(script.ends_with(";document.write(OX_" + variable + ");")) << script;
  EXPECT_EQ(beacon_id(script).size(), 10u);
}

}  // namespace
