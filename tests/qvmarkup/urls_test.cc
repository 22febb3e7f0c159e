/*
 * Tests the URLs the bidder writes into markup and notices: the click, impression and cookie-sync
 * URLs from MakeViewerUrls, the server base and its port, the click signature, and the win,
 * billing and loss notice URLs with their HMAC-SHA256 signatures. Values are checked as exact
 * strings against the fixture and also read back through the endpoints' own ParseQuery and
 * FirstQueryValue, so the escaping and the parsing must agree. The signature tests pin fixed hex
 * digests and check that each signature holds only for the values it covers.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "markup_fixture.h"
#include "qvmarkup/click_signature.h"
#include "qvmarkup/digest_hex.h"
#include "qvmarkup/notice_urls.h"
#include "qvmarkup/own_urls.h"
#include "server/endpoints/request_fields.h"

namespace {

using namespace qvad_test;

const qvmarkup::UrlBases kBases = qvmarkup::UrlBases::ForHost(kHost);

// The fixture's click URL holds the signature made with kClickSecret over PlainAd's banner id, its
// landing page and kBidId.
TEST(ViewerUrlsTest, PlainValues) {
  qvmarkup::ViewerUrls urls = qvmarkup::MakeViewerUrls(kBases, kClickSecret, PlainAd(), kBidId, kCookieId);
  EXPECT_EQ(urls.click, kClickUrl);
  EXPECT_EQ(urls.impression, kImpressionUrl);
  EXPECT_EQ(urls.cookie_sync, kCookieSyncUrl);
  EXPECT_EQ(qvmarkup::ImageUrl(kBases, "a1b2c3.jpg"), kImageUrl);
}

// The port is the one the bidder is reached on; https's own 443 is left out.
TEST(ViewerUrlsTest, ServerBaseCarriesThePublicPort) {
  const std::pair<uint16_t, std::string> cases[] = {
      {8080, "https://dsp.example.com:8080"}, {9443, "https://dsp.example.com:9443"}, {443, "https://dsp.example.com"}};
  for (const auto& [port, base] : cases) {
    const qvmarkup::UrlBases bases = qvmarkup::UrlBases::ForHost(kHost, port);
    EXPECT_EQ(bases.server, base);
    // An rfind starting at position 0 can only match at the front, so this checks that the URL
    // starts with the base and the impression path.
    EXPECT_EQ(qvmarkup::ImpressionUrl(bases, 1, 2, "b").rfind(base + "/imp_url?", 0), 0u) << port;
    // The image base stays without a port whatever port is given.
    EXPECT_EQ(bases.images, "https://dsp.example.com/www/images/");
  }
}

// Parses everything after the first "?"; a URL without one gives npos + 1, which is 0, so the
// whole URL would be parsed.
std::map<std::string, std::vector<std::string>> QueryOf(const std::string& url) {
  return server::ParseQuery(std::string_view(url).substr(url.find('?') + 1));
}

// A landing page or a cookie id holding "&", "#", "=" or quotes reaches the click endpoint whole, and no value
// can add a query key of its own.
TEST(ViewerUrlsTest, EndpointsReadBackEveryValue) {
  // The second cookie id tries to add its own bidid key and cut the query with "#"; empty values
  // and non-ASCII bytes must also come back whole.
  struct Case {
    const char* landing;
    const char* cookie_id;
  } cases[] = {
      {"https://shop.example.com/p?a=1&b=\"x\"&c='y'#top", "c00k1e"},
      {"https://shop.example.com/landing", "a&bidid=forged#x"},
      {"", ""},
      {"/relative path;with=odd+chars%", "\xC3\xA9"},
  };
  for (const Case& c : cases) {
    qvmarkup::MarkupAd ad = PlainAd();
    ad.Url = c.landing;
    qvmarkup::ViewerUrls urls = qvmarkup::MakeViewerUrls(kBases, kClickSecret, ad, kBidId, c.cookie_id);

    auto click = QueryOf(urls.click);
    // The seven keys are bannerid, zoneid, oadest, bidid, cookieid, campaignid and sig; a value
    // that slipped in a key of its own would raise the count.
    EXPECT_EQ(click.size(), 7u) << urls.click;
    EXPECT_EQ(server::FirstQueryValue(click, "bannerid"), "154");
    EXPECT_EQ(server::FirstQueryValue(click, "zoneid"), "0");
    EXPECT_EQ(server::FirstQueryValue(click, "oadest"), c.landing);
    EXPECT_EQ(server::FirstQueryValue(click, "bidid"), kBidId);
    EXPECT_EQ(server::FirstQueryValue(click, "cookieid"), c.cookie_id);
    EXPECT_EQ(server::FirstQueryValue(click, "campaignid"), "12");
    // The sig read back from the query must hold for the landing page as it was sent, so escaping
    // does not change what was signed.
    EXPECT_TRUE(
        qvmarkup::ClickSignatureHolds(kClickSecret, "154", c.landing, kBidId, server::FirstQueryValue(click, "sig")))
        << urls.click;

    auto sync = QueryOf(urls.cookie_sync);
    EXPECT_EQ(sync.size(), 2u) << urls.cookie_sync;
    EXPECT_EQ(server::FirstQueryValue(sync, "v"), "{ad_network_id}");
    EXPECT_EQ(server::FirstQueryValue(sync, "cookieid"), c.cookie_id);
  }
}

TEST(ViewerUrlsTest, EncodedLandingPage) {
  // The arguments are banner id 7, landing page, bid id, cookie id and campaign id 8, in the same
  // order as the query.
  EXPECT_EQ(qvmarkup::ClickUrl(kBases, kClickSecret, 7, "https://a.example/p?x=1&y='2'#f", "b", "c", 8),
            "https://dsp.example.com:8080/click_url?bannerid=7&zoneid=0"
            "&oadest=https%3A%2F%2Fa.example%2Fp%3Fx%3D1%26y%3D%272%27%23f&bidid=b&cookieid=c&campaignid=8"
            "&sig=77d51c11bd6483cfc709af3dbf1f17b358b636e46c3ddef58fc80f7619442e92");
}

// The click signature is the HMAC-SHA256 of "click:" and the three values, each behind its length: values that
// join to the same bytes sign differently, and the cookie id and campaign id are not part of it.
TEST(ClickSignatureTest, EachValueStandsBehindItsLength) {
  EXPECT_EQ(qvmarkup::ClickSignature(kClickSecret, "154", "https://shop.example.com/landing", kBidId),
            "7664ce79d1cb1578dbe8383dd2205e25e4238ac3d58f152c87715772c572994c");
  // Each value follows its length and a colon, with nothing between values: "click:" then "1:1",
  // "1:2" and "1:3".
  EXPECT_EQ(qvmarkup::ClickSignature("k", "1", "2", "3"),
            qvmarkup::HmacSha256Hex("k", "click:1:11:21:3"));  // the message as written out
  const std::string signatures[] = {
      qvmarkup::ClickSignature(kClickSecret, "12", "3https://a.example/", "b"),
      qvmarkup::ClickSignature(kClickSecret, "123", "https://a.example/", "b"),
      qvmarkup::ClickSignature(kClickSecret, "123", "https://a.example/b", ""),
      qvmarkup::ClickSignature(kClickSecret, "123", "", "https://a.example/b"),
      qvmarkup::ClickSignature("other", "123", "https://a.example/", "b"),
  };
  // Every pair is compared; 64 hex digits are the 32 bytes of a SHA-256 digest.
  for (size_t i = 0; i < std::size(signatures); ++i) {
    EXPECT_EQ(signatures[i].size(), 64u);
    for (size_t j = i + 1; j < std::size(signatures); ++j) EXPECT_NE(signatures[i], signatures[j]) << i << " " << j;
  }
}

TEST(NoticeUrlsTest, SignatureIsHmacSha256InLowerCaseHex) {
  // RFC 4231, test case 2.
  EXPECT_EQ(qvmarkup::NoticeSignature("Jefe", "what do ya want for nothing?"),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  // An empty secret is accepted and still gives a digest.
  EXPECT_EQ(qvmarkup::NoticeSignature("", kBidId), "9a7b5f8a1214c6c081a89b9f847ba1ae53eef14436e74d798244b4b694bbabf8");
}

constexpr const char* kSecret = "n0tice-s3cret";
// This is NoticeSignature of kSecret over kBidId, as the first case below also checks.
constexpr const char* kSignature = "2ebe88d92fe9c98847e9f163d60f52568d64e9405ee5a57319ff93ab7f3c6ff7";

// A thread keeps the keyed state of each secret it signs with: secrets taken in turn on one thread, more of them
// than it keeps, each still sign with their own key.
TEST(NoticeUrlsTest, SecretsTakenInTurnEachSignWithTheirOwnKey) {
  const std::string long_key(131, '\xaa');  // longer than the hash's block: hashed first (RFC 4231, case 6)
  struct Case {
    std::string secret, bid_id, signature;
  };
  const std::vector<Case> cases = {
      {kSecret, kBidId, kSignature},
      {"second-secret", kBidId, "8427098850df1ca2c757951eb393a6de7c59c5febc8b27432ec8ebf7fbd4afdd"},
      {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {"Jefe", kBidId, "89c9ecf5cce166bff84575b31c9d291ab96456fab53a33347d3c104755d250f1"},
      {"", kBidId, "9a7b5f8a1214c6c081a89b9f847ba1ae53eef14436e74d798244b4b694bbabf8"},
      {long_key, "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {"fifth", "", "8d67c9452896c3591854f5208349d1a059ce32f4d2617f7f46df768a96afa1df"},
  };
  // Three rounds run the seven cases, more secrets than a thread keeps, so a keyed state reused
  // for the wrong secret would give a wrong digest in a later round; "Jefe" twice in a row reuses
  // one key for two messages.
  for (int round = 0; round < 3; ++round) {
    for (const Case& c : cases) {
      EXPECT_EQ(qvmarkup::NoticeSignature(c.secret, c.bid_id), c.signature) << c.secret << " round " << round;
    }
  }
}

TEST(NoticeUrlsTest, BothVersionsWithTheirMacros) {
  // 2.5 fills its query with AUCTION_ macros and 3.0 with OPENRTB_ macros, in the same order of
  // keys.
  const std::string q25 =
      "?auctionId=${AUCTION_ID}&bidid=${AUCTION_BID_ID}&price=${AUCTION_PRICE}&impid=${AUCTION_IMP_ID}"
      "&seatid=${AUCTION_SEAT_ID}&adid=${AUCTION_AD_ID}&cur=${AUCTION_CURRENCY}";
  const std::string q3 =
      "?auctionId=${OPENRTB_ID}&bidid=${OPENRTB_BID_ID}&price=${OPENRTB_PRICE}&impid=${OPENRTB_ITEM_ID}"
      "&seatid=${OPENRTB_SEAT_ID}&adid=${OPENRTB_MEDIA_ID}&cur=${OPENRTB_CURRENCY}";
  const std::string base = "https://dsp.example.com:8080";
  const std::string sig = std::string("&sig=") + kSignature;
  struct Case {
    qvmarkup::NoticeUrls got;
    std::string win, billing, loss;
  } cases[] = {
      {qvmarkup::MakeNoticeUrls25(kBases, kSecret, kBidId), base + "/win_notice" + q25,
       base + "/billing_notice" + q25 + sig, base + "/loss_notice" + q25 + "&lossid=${AUCTION_LOSS}" + sig},
      {qvmarkup::MakeNoticeUrls(kBases, kSecret, kBidId), base + "/win_notice" + q3,
       base + "/billing_notice" + q3 + sig, base + "/loss_notice" + q3 + "&lossid=${OPENRTB_LOSS}" + sig},
  };
  // Win URLs carry no sig. Billing and loss URLs end with the bid-id signature, and the loss URL
  // puts its loss macro before that.
  for (const Case& c : cases) {
    EXPECT_EQ(c.got.win, c.win);
    EXPECT_EQ(c.got.billing, c.billing);
    EXPECT_EQ(c.got.loss, c.loss);
  }
}

// HMAC-SHA256 with kSecret of kBidId, a NUL byte and the impression id.
constexpr const char* kImpression1Signature = "c83421efffc5313851f7c8110a7d3410c861fb1d597406dad74a438f969179f7";

TEST(NoticeUrlsTest, ShortBillingCarriesTheBidIdAndItsImpressionIdUnderOneSignature) {
  // The short URL has no seatid, adid or cur. The impid is percent-encoded ("a&b" becomes a%26b),
  // and the last argument picks the price macro.
  EXPECT_EQ(qvmarkup::ShortBillingNoticeUrl(kBases, kSecret, kBidId, "1", qvmarkup::kAuctionPrice),
            std::string("https://dsp.example.com:8080/billing_notice?auctionId=${AUCTION_ID}"
                        "&bidid=2565a1b2c3d4e5f60718293a4b_2024151430&price=${AUCTION_PRICE}&impid=1&sig=") +
                kImpression1Signature);
  EXPECT_EQ(qvmarkup::ShortBillingNoticeUrl(kBases, kSecret, kBidId, "a&b", qvmarkup::kAuctionPriceBase64),
            "https://dsp.example.com:8080/billing_notice?auctionId=${AUCTION_ID}"
            "&bidid=2565a1b2c3d4e5f60718293a4b_2024151430&price=${AUCTION_PRICE:BF}&impid=a%26b&sig="
            "3057c3b2d4b2fb1e93cfa54601ec0c20e89c11f059bbbbeed21f7a39e31c61a2");
}

// The macro URLs sign the bid id alone (their impression id is the exchange's to fill in); a short billing URL
// signs its impression id too, so that one cannot be changed.
TEST(NoticeUrlsTest, EitherSignatureHoldsOnlyForWhatItCovers) {
  // A signature holds in either form: kSignature covers the bid id alone and holds for any impid,
  // while kImpression1Signature holds only for impid 1. A cut or empty signature fails.
  const struct {
    std::string bid_id, impid, given;
    bool holds;
  } cases[] = {
      {kBidId, "1", kSignature, true},
      {kBidId, "any", kSignature, true},
      {kBidId, "1", kImpression1Signature, true},
      {kBidId, "2", kImpression1Signature, false},
      {kBidId, "", kImpression1Signature, false},
      {std::string(kBidId) + "x", "1", kImpression1Signature, false},
      {"other", "1", kSignature, false},
      {kBidId, "1", std::string(kSignature).substr(0, 63), false},
      {kBidId, "1", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qvmarkup::NoticeSignatureHolds(kSecret, c.bid_id, c.impid, c.given), c.holds)
        << c.bid_id << " " << c.impid << " " << c.given;
  }
}

}  // namespace
