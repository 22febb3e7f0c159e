// The demo exchange's bids through the built server against the local stores and the demo data (db/demo.sql),
// over both protocols: the campaigns' targeting (device, country, blocked category), the metric filter, the
// native object of a native bid, and the VAST documents of video and audio bids.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/decode.h"
#include "openrtb/openrtb25/response.h"
#include "support/answer25.h"
#include "support/demo_data.h"
#include "support/server_process.h"
#include "support/xml_check.h"

namespace {

using support::Answer25;
using testsupport::ReadSample;
using testsupport::With;

constexpr char kTarget[] = "/dsp_request?dsp=demo-exchange&secret_key=demo-secret";
constexpr const char* kProtocols[] = {"--http1.1", "--http2"};

class DemoBidsE2eTest : public testsupport::DemoServerTest {
 protected:
  // The one bid of the answer to `request`; nullopt (and no failure) when the answer holds no bid.
  std::optional<openrtb25::Bid> BidFor(const char* protocol, const std::string& request, const std::string& what) {
    auto r = server_.Curl(protocol, "POST", kTarget, {"--data-binary", request});
    EXPECT_EQ(r.status, 200) << what;
    if (r.body.find(R"("seatbid":[{}])") != std::string::npos) return std::nullopt;
    Answer25 answer;
    EXPECT_TRUE(qvjson::Decode(r.body, answer).ok()) << what << ": " << r.body;
    if (answer.SeatBid.size() != 1 || answer.SeatBid[0].Bid.size() != 1) {
      ADD_FAILURE() << what << ": not one bid: " << r.body;
      return std::nullopt;
    }
    return answer.SeatBid[0].Bid[0];
  }
};

TEST_F(DemoBidsE2eTest, CampaignsBidOnlyWhereTheirTargetingAndMetricsHold) {
  const std::string desktop = ReadSample("banner_request_25.json");
  // Roastery's image banner is a 728 x 90 leaderboard.
  const std::string phone =
      With(With(desktop, R"("devicetype":2)", R"("devicetype":4)"), R"("w":300,"h":250)", R"("w":728,"h":90)");
  const std::string viewability = R"("bidfloor":0.5,"metric":[{"type":"viewability","value":0.7,"vendor":"ias"}])";
  const struct {
    const char* what;
    std::string request;
    const char* cid;  // of the bid; "" for no bid
  } rows[] = {
      {"desktop in the USA", desktop, "111"},
      {"phone in the USA", phone, "112"},
      {"desktop in Germany", With(desktop, R"("country":"USA")", R"("country":"DEU")"), ""},
      {"phone, the exchange blocks Food & Drink", With(phone, R"("cur":)", R"("bcat":["IAB8"],"cur":)"), ""},
      {"phone, another category blocked", With(phone, R"("cur":)", R"("bcat":["IAB1-2"],"cur":)"), "112"},
      {"phone asking 70 % viewability", With(phone, R"("bidfloor":0.5)", viewability), "112"},
      {"desktop asking 70 % viewability", With(desktop, R"("bidfloor":0.5)", viewability), ""},
  };
  for (const char* protocol : kProtocols) {
    for (const auto& row : rows) {
      const std::string what = std::string(protocol) + " " + row.what;
      auto bid = BidFor(protocol, row.request, what);
      EXPECT_EQ(bid ? bid->CampaignID : "", row.cid) << what;
    }
  }
}

TEST_F(DemoBidsE2eTest, NativeBidMarkupIsTheNativeObjectOfTheAd) {
  for (const char* protocol : kProtocols) {
    auto bid = BidFor(protocol, ReadSample("native_request_25.json"), protocol);
    ASSERT_TRUE(bid) << protocol;
    EXPECT_EQ(bid->ImpID, "1");
    EXPECT_EQ(bid->AdID, "126");
    EXPECT_EQ(bid->CampaignID, "114");
    EXPECT_EQ(bid->W, 1200);
    EXPECT_EQ(bid->H, 627);

    // The markup is the native response object, as JSON text, with one entry per asset of the request.
    openrtb25::Admobject object;
    ASSERT_TRUE(qvjson::Decode(bid->AdMarkup, object).ok()) << bid->AdMarkup;
    ASSERT_TRUE(object.Nativeres) << bid->AdMarkup;
    const openrtb25::Nativeres& native = *object.Nativeres;
    ASSERT_EQ(native.Asset.size(), 7u) << bid->AdMarkup;
    ASSERT_TRUE(native.Asset[0].Title);
    EXPECT_EQ(native.Asset[0].Title->Text, "Roastery Nine: beans of the week");
    ASSERT_TRUE(native.Asset[1].Img && native.Asset[2].Img);
    EXPECT_TRUE(native.Asset[1].Img->Url.ends_with("/www/images/roastery-icon.png")) << native.Asset[1].Img->Url;
    EXPECT_TRUE(native.Asset[2].Img->Url.ends_with("/www/images/roastery-1200x627.jpg")) << native.Asset[2].Img->Url;
    std::vector<std::string> data;
    for (size_t i = 3; i < native.Asset.size(); ++i) {
      ASSERT_TRUE(native.Asset[i].Data) << i;
      data.push_back(native.Asset[i].Data->Value);
    }
    EXPECT_EQ(data, (std::vector<std::string>{"Roastery Nine", "Single-origin beans, roasted this morning", "$14.90",
                                              "Order now"}));
    ASSERT_TRUE(native.Link);
    EXPECT_NE(native.Link->Url.find("/click_url?bannerid=126&"), std::string::npos) << native.Link->Url;
    ASSERT_GE(native.Imptrackers.size(), 2u);
    EXPECT_NE(native.Imptrackers[0].find("/imp_url?bannerid=126&campaignid=114&"), std::string::npos);
  }
}

// The document's one Pricing element in the form every VAST schema reads, stating `price`.
void ExpectPricingOfTheBid(const std::string& vast, double price, const std::string& what) {
  ASSERT_EQ(testsupport::CountElements(vast, "Pricing"), 1) << what << "\n" << vast;
  std::string model, currency, value;
  EXPECT_TRUE(testsupport::FirstElementAttribute(vast, "Pricing", "model", model)) << what;
  EXPECT_TRUE(testsupport::FirstElementAttribute(vast, "Pricing", "currency", currency)) << what;
  ASSERT_TRUE(testsupport::FirstElementText(vast, "Pricing", value)) << what;
  EXPECT_EQ(model, "cpm") << what;
  EXPECT_EQ(currency, "USD") << what;
  EXPECT_GT(price, 0) << what;
  EXPECT_EQ(std::stod(value), price) << what << ": " << value;
}

std::string MediaRequest(const std::string& media) {
  return R"({"id":"v1","at":2,"imp":[{"id":"1",)" + media +
         R"(}],"site":{"domain":"news.example"},"device":{"ua":"Mozilla/5.0","ip":"203.0.113.7"}})";
}

// Video and audio bids carry a VAST document that parses, of the version and kind the request's protocols and
// linearity pick, that states the bid's own price where the version has a Pricing element and the seconds until
// the campaign expires (when it does) in VAST 4.1; an ad whose document comes out empty makes no bid.
TEST_F(DemoBidsE2eTest, VideoAndAudioBidsCarryVastDocuments) {
  const struct {
    const char* what;
    std::string request;
    const char* adid;     // "" for no bid
    const char* version;  // in the VAST start tag
    const char* kind;     // "<InLine>" or "<Wrapper>"
    bool skippable;
  } rows[] = {
      {"sample video request: VAST 3.0 linear inline", ReadSample("video_request_25.json"), "131", "version=\"3.0\"",
       "<InLine>", true},
      {"VAST 3.0 wrapper protocol", MediaRequest(R"("video":{"mimes":["video/mp4"],"protocols":[6],"linearity":1})"),
       "132", "version=\"3.0\"", "<Wrapper>", false},
      {"non-linear request: the image overlay",
       MediaRequest(R"("video":{"mimes":["image/png"],"protocols":[7],"linearity":2})"), "133", "version=\"4.0\"",
       "<InLine>", false},
      {"audio, VAST 4.1", MediaRequest(R"("audio":{"mimes":["audio/mp4"],"protocols":[11]})"), "134", "version=\"4.1\"",
       "<InLine>", false},
      {"audio ad of class 3: empty document, no bid",
       MediaRequest(R"("audio":{"mimes":["audio/mp4"],"protocols":[7]})"), "", "", "", false},
  };
  for (const char* protocol : kProtocols) {
    for (const auto& row : rows) {
      const std::string what = std::string(protocol) + " " + row.what;
      auto bid = BidFor(protocol, row.request, what);
      ASSERT_EQ(bid ? bid->AdID : "", row.adid) << what;
      if (!bid) continue;
      std::string error;
      EXPECT_TRUE(testsupport::ParsesAsXml(bid->AdMarkup, error)) << what << ": " << error << "\n" << bid->AdMarkup;
      EXPECT_NE(bid->AdMarkup.find(row.version), std::string::npos) << what << "\n" << bid->AdMarkup;
      EXPECT_NE(bid->AdMarkup.find(row.kind), std::string::npos) << what << "\n" << bid->AdMarkup;
      EXPECT_EQ(bid->Attr.items(), row.skippable ? std::vector<int64_t>{16} : std::vector<int64_t>{}) << what;
      EXPECT_TRUE(testsupport::OnlyXmlChars(bid->AdMarkup)) << what;
      ExpectPricingOfTheBid(bid->AdMarkup, bid->Price, what);
      std::string expires;
      if (testsupport::FirstElementText(bid->AdMarkup, "Expires", expires)) {
        EXPECT_EQ(std::string(row.version), "version=\"4.1\"") << what;
        EXPECT_FALSE(expires.empty()) << what;
        EXPECT_EQ(expires.find_first_not_of("0123456789"), std::string::npos) << what << ": " << expires;
      }
    }
  }
}

}  // namespace
