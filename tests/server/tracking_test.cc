// The parts of the tracking endpoints that need no store: query decoding, the click redirect rule, the price
// row's price, the dmp cookie and the pixel image.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "qvmarkup/click_signature.h"
#include "server/endpoints/request_fields.h"
#include "server/endpoints/tracking_details.h"
#include "server/endpoints/tracking_endpoints.h"

namespace {

using server::QueryValues;

TEST(TrackingDetailsTest, FirstValueWinsAbsentKeysAreEmptyAndMalformedPairsAreSkipped) {
  const QueryValues query = server::ParseQuery(
      "bidid=a%20b&bidid=second&price=%24%7BAUCTION_PRICE%7D&cur=US%zzD&cur=EUR&impid=1+2&adid=%E2%82%AC&"
      "seatid=%ff");
  qvrequest::ProcessDetails details = server::getProcessDetails(query);
  const std::pair<const char*, const char*> expected[] = {
      {"bidid", "a b"},  // first value wins
      {"price", "${AUCTION_PRICE}"},
      {"currency", "EUR"},  // the malformed pair is skipped, so the next value is the first
      {"impid", "1 2"},
      {"adid", "\xe2\x82\xac"},
      {"seatid", "\xef\xbf\xbd"},  // not UTF-8: U+FFFD
      {"auctionId", ""},           // absent
      {"lossid", ""},
  };
  EXPECT_EQ(details.size(), 8u);
  for (const auto& [key, value] : expected) EXPECT_EQ(qvrequest::DetailText(details, key), value) << key;

  qvrequest::ProcessDetails click = server::ClickDetails(server::ParseQuery(
      "bannerid=121&zoneid=0&oadest=https%3A%2F%2Fa.example%2F%3Fx%3D1%26y%3D2%23top&bidid=b&cookieid=c"));
  EXPECT_EQ(qvrequest::DetailText(click, "oadest"), "https://a.example/?x=1&y=2#top");
  EXPECT_EQ(qvrequest::DetailText(click, "campaignid"), "");
  EXPECT_EQ(click.size(), 5u);
  EXPECT_EQ(server::ImpressionDetails(server::ParseQuery("bidid=b")).size(), 3u);
}

// A click is redirected only where the bidder signed its banner id, landing page and bid id, and only to an
// absolute http or https URL that cannot split the Location header.
TEST(ClickRedirectTest, OnlySignedHttpLandingPages) {
  const std::string secret = "click-secret";
  const std::string landing = "https://shop.example/a?x=1&y=2#top", bid = "25aaaaaaaaaaaaaaaaaaaaaaaa_20213970";
  struct Case {
    const char* what;
    std::string bannerid, oadest, bidid;  // as the click arrives
    std::string signed_oadest;            // what the bidder signed, with banner 990001 and `bid`
    bool redirects;
  };
  const Case cases[] = {
      {"as issued", "990001", landing, bid, landing, true},
      {"scheme in capitals", "990001", "HTTP://shop.example/", bid, "HTTP://shop.example/", true},
      {"another landing page", "990001", "https://shop.example/a?x=1", bid, landing, false},
      {"another bid id", "990001", landing, "25bbbbbbbbbbbbbbbbbbbbbbbb_20213970", landing, false},
      {"another banner id", "990002", landing, bid, landing, false},
      {"the banner id written otherwise", "0990001", landing, bid, landing, false},
      {"a byte moved from the banner id to the landing page", "99000", "1" + landing, bid, landing, false},
      {"signed, but no scheme", "990001", "//evil.example", bid, "//evil.example", false},
      {"signed, but script", "990001", "javascript:alert(1)", bid, "javascript:alert(1)", false},
      {"signed, but no host", "990001", "https:///evil.example", bid, "https:///evil.example", false},
      {"signed, but splits the header", "990001", "https://shop.example/\r\nSet-Cookie: a=b", bid,
       "https://shop.example/\r\nSet-Cookie: a=b", false},
      {"signed, but empty", "990001", "", bid, "", false},
  };
  for (const Case& c : cases) {
    const qvrequest::ProcessDetails details = {
        {"bannerid", c.bannerid}, {"oadest", c.oadest}, {"bidid", c.bidid}, {"cookieid", "v"}, {"campaignid", "1"}};
    const std::string sig = qvmarkup::ClickSignature(secret, "990001", c.signed_oadest, bid);
    std::optional<std::string> location = server::ClickRedirect(details, sig, secret);
    EXPECT_EQ(location.has_value(), c.redirects) << c.what;
    if (!location) continue;
    EXPECT_EQ(*location, c.oadest) << c.what;
    // The same click with another secret's signature, none, a cut one or one in capitals.
    std::string upper = sig;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    for (const std::string& other : {qvmarkup::ClickSignature("another-secret", "990001", c.oadest, bid), std::string(),
                                     sig.substr(0, 63), upper}) {
      EXPECT_FALSE(server::ClickRedirect(details, other, secret)) << c.what << " " << other;
    }
  }
}

TEST(PriceRowTest, ScreeningAdIdsCountZero) {
  const struct {
    const char* adid;
    double counted;
    double row;
  } cases[] = {{"SCREENING", 2.5, 0}, {"154", 2.5, 2.5}, {"screening", 2.5, 2.5}, {"154", 0, 0}};
  for (const auto& c : cases) EXPECT_EQ(server::PriceRowPrice(c.adid, c.counted), c.row) << c.adid;
}

class ZoneTest : public ::testing::Test {
 protected:
  void SetZone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }
  void TearDown() override {
    unsetenv("TZ");
    tzset();
  }
};

TEST_F(ZoneTest, DmpCookieExpiresOneLocalDayLaterAcrossDaylightSaving) {
  SetZone("Europe/Berlin");
  // 27 March 2021 12:00 CET (11:00 UTC); the clocks go forward that night, so the next noon is 10:00 UTC.
  EXPECT_EQ(server::CookieHeader("dmp", "red", 1616842800),
            "dmp=red; Expires=Sun, 28 Mar 2021 10:00:00 GMT; SameSite=None; Secure");
  // 30 October 2021 12:00 CEST (10:00 UTC); the clocks go back, so the next noon is 11:00 UTC.
  EXPECT_EQ(server::CookieHeader("dmp", "red", 1635588000),
            "dmp=red; Expires=Sun, 31 Oct 2021 11:00:00 GMT; SameSite=None; Secure");
  SetZone("UTC");
  EXPECT_EQ(server::CookieHeader("dmp", "red", 1606712400),
            "dmp=red; Expires=Tue, 01 Dec 2020 05:00:00 GMT; SameSite=None; Secure");
}

TEST_F(ZoneTest, DmpCookieValueDropsWhatACookieMayNotHold) {
  SetZone("UTC");
  const std::pair<std::string, std::string> cases[] = {
      {"abc-123_X", "abc-123_X"},
      {"a\"b;c\\d\x01\x7f\xc3\xa9"
       "e",
       "abcde"},
      {"a b", "\"a b\""},
      {"a,b", "\"a,b\""},
      {"", ""},
  };
  for (const auto& [value, kept] : cases) {
    EXPECT_EQ(server::CookieHeader("dmp", value, 1606712400),
              "dmp=" + kept + "; Expires=Tue, 01 Dec 2020 05:00:00 GMT; SameSite=None; Secure")
        << value;
  }
}

TEST(PixelTest, IsTheFortyThreeByteGif) {
  const std::string& image = server::PixelImage();
  ASSERT_EQ(image.size(), 43u);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : image) hex += {kHex[c >> 4], kHex[c & 15]};
  EXPECT_EQ(hex, "47494638396101000100800000ffffff00000021f90400000000002c00000000010001000002024401003b");
}

TEST(SeeOtherTest, LinksTheLocationEscaped) {
  server::HttpResponse response;
  server::SeeOther(response, "https://a.example/?x=1&y=\"2\"");
  EXPECT_EQ(response.status, 303);
  ASSERT_EQ(response.headers.front().name, "Location");
  EXPECT_EQ(response.headers.front().value, "https://a.example/?x=1&y=\"2\"");
  EXPECT_EQ(response.body, "<a href=\"https://a.example/?x=1&amp;y=&quot;2&quot;\">See Other</a>.\n");
}

}  // namespace
