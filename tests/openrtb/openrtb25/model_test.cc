/*
 * Checks how an OpenRTB 2.5 bid request is decoded from JSON and encoded back. A parameterised
 * suite feeds short request fragments through qvjson::Decode and qvjson::Encode and compares the
 * text written back. When the expected text is empty, the case instead demands that decoding fails
 * with a type mismatch. Two plain tests then check the defaulting getters for privacy policy and
 * boxing allowed, and which members a seat bid and the two extension records write even when they
 * are empty.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "json/decode.h"
#include "json/encode.h"
#include "openrtb/openrtb25/bid_request.h"
#include "openrtb/openrtb25/response.h"

namespace {

using openrtb25::BidRequest;
using qvjson::DecodeStatus;

// EXPECT_EQ is used rather than ASSERT_EQ because gtest's fatal assertions need a void function. A
// failed encode is recorded, but the caller still compares whatever text was written.
std::string WrittenBack(const BidRequest& request) {
  std::string out;
  EXPECT_EQ(qvjson::Encode(request, out), qvjson::EncodeStatus::kOk);
  return out;
}

// A request fragment and the line it is written back as (empty: the decode fails with a type mismatch).
struct RoundTrip {
  // This name is used as-is by the instantiation's name generator, so it must be unique in its
  // suite and hold only letters, digits and underscores.
  const char* name;
  std::string input;
  // An empty value marks a case that must fail to decode. No passing case can expect empty text,
  // because even the empty request is written as {"id":"","at":0}.
  std::string written_back;
  // gtest calls PrintTo to show a parameter in listings and failure messages. Printing the input
  // JSON keeps it readable instead of a byte dump.
  friend void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.input; }
};

class RequestRoundTripTest : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(RequestRoundTripTest, WrittenBackAsExpected) {
  BidRequest request;
  auto result = qvjson::Decode(GetParam().input, request);
  // Failure cases stop after checking the status. The request is not encoded, so what decoding
  // left in it is never looked at.
  if (GetParam().written_back.empty()) {
    EXPECT_EQ(result.status, DecodeStatus::kTypeMismatch);
    return;
  }
  // DescribeDecodeResult puts the decoder's own account of a failure into the assertion message.
  ASSERT_TRUE(result.ok()) << qvjson::DescribeDecodeResult(result);
  EXPECT_EQ(WrittenBack(request), GetParam().written_back);
}

// The expected texts pin the encoder's rules. "id" and "at" are always written. An impression's
// "metric" is written as null when absent but kept as [] when given empty. Video and audio
// "sequence" and video "linearity" come out as 1. A deal's "at" that is absent or 0 becomes 2,
// while the request's "at" keeps what came. "context" accepts a number or a quoted integer, null
// leaves it out, and other text, fractions or objects fail. Unheld keys are dropped, and members
// follow declaration order whatever the input order.
INSTANTIATE_TEST_SUITE_P(
    Fragments, RequestRoundTripTest,
    ::testing::Values(
        RoundTrip{"EmptyRequestKeepsIdAndAt", R"({})", R"({"id":"","at":0})"},
        RoundTrip{"ImpressionMetricNullWhenAbsent", R"({"id":"r","imp":[{"id":"1"}]})",
                  R"({"id":"r","imp":[{"id":"1","metric":null}],"at":0})"},
        RoundTrip{"ImpressionMetricEmptyList", R"({"id":"r","imp":[{"id":"1","metric":[]}]})",
                  R"({"id":"r","imp":[{"id":"1","metric":[]}],"at":0})"},
        RoundTrip{"MetricTypeAlwaysWritten", R"({"imp":[{"metric":[{"value":0.5}]}]})",
                  R"({"id":"","imp":[{"id":"","metric":[{"type":"","value":0.5}]}],"at":0})"},
        RoundTrip{"VideoDefaults", R"({"imp":[{"video":{"mimes":["video/mp4"],"protocols":[2]}}]})",
                  R"({"id":"","imp":[{"id":"","metric":null,"video":{"mimes":["video/mp4"],"protocols":[2],)"
                  R"("linearity":1,"sequence":1}}],"at":0})"},
        RoundTrip{"VideoSequenceKept", R"({"imp":[{"video":{"sequence":3,"linearity":2}}]})",
                  R"({"id":"","imp":[{"id":"","metric":null,"video":{"linearity":2,"sequence":3}}],"at":0})"},
        RoundTrip{"AudioDefaults", R"({"imp":[{"audio":{}}]})",
                  R"({"id":"","imp":[{"id":"","metric":null,"audio":{"mimes":null,"sequence":1}}],"at":0})"},
        RoundTrip{"DealAtDefault", R"({"pmp":{"deals":[{"id":"a"},{"id":"b","at":0},{"id":"c","at":1}]}})",
                  R"({"id":"","at":0,"pmp":{"deals":[{"id":"a","at":2},{"id":"b","at":2},{"id":"c","at":1}]}})"},
        RoundTrip{"RequestAtHasNoDefault", R"({"at":2})", R"({"id":"","at":2})"},
        RoundTrip{
            "NativeRequestObject",
            R"({"imp":[{"native":{"request":{"ver":"1.2","assets":[{"id":1,"required":1,"title":{"len":90}}]}}}]})",
            R"({"id":"","imp":[{"id":"","metric":null,"native":{"request":{"assets":[{"id":1,"title":{"len":90}}]}}}],)"
            R"("at":0})"},
        RoundTrip{"NativeRequestAsTextFails", R"({"imp":[{"native":{"request":"{\"assets\":[]}"}}]})", ""},
        RoundTrip{"NativeAssetsAlwaysWritten", R"({"imp":[{"native":{"requestobj":{}}}]})",
                  R"({"id":"","imp":[{"id":"","metric":null,"native":{"requestobj":{"assets":null}}}],"at":0})"},
        RoundTrip{"ContextNumber", R"({"site":{"content":{"context":7}}})",
                  R"({"id":"","site":{"content":{"context":7}},"at":0})"},
        RoundTrip{"ContextQuotedNumber", R"({"site":{"content":{"context":"7"}}})",
                  R"({"id":"","site":{"content":{"context":7}},"at":0})"},
        RoundTrip{"ContextNull", R"({"site":{"content":{"context":null}}})",
                  R"({"id":"","site":{"content":{}},"at":0})"},
        RoundTrip{"ContextEmptyText", R"({"site":{"content":{"context":""}}})", ""},
        RoundTrip{"ContextLetters", R"({"site":{"content":{"context":"abc"}}})", ""},
        RoundTrip{"ContextFraction", R"({"site":{"content":{"context":5.5}}})", ""},
        RoundTrip{"ContextQuotedFraction", R"({"site":{"content":{"context":"5.5"}}})", ""},
        RoundTrip{"ContextObject", R"({"site":{"content":{"context":{}}}})", ""},
        RoundTrip{"RegionFipsLowerCase", R"({"device":{"geo":{"regionfips104":"GM08"}}})",
                  R"({"id":"","device":{"geo":{"regionFIPS104":"GM08"}},"at":0})"},
        RoundTrip{"BannerWidthFraction", R"({"imp":[{"banner":{"w":300.0}}]})", ""},
        RoundTrip{"PrivateAuctionOutOfRange", R"({"imp":[{"pmp":{"private_auction":300}}]})", ""},
        RoundTrip{"PrivateAuctionInRange", R"({"imp":[{"pmp":{"private_auction":1}}]})",
                  R"({"id":"","imp":[{"id":"","metric":null,"pmp":{"private_auction":1}}],"at":0})"},
        RoundTrip{"UnheldKeysDropped", R"({"imp":[{"clickbrowser":1,"banner":{"vcm":1,"w":1}}]})",
                  R"({"id":"","imp":[{"id":"","metric":null,"banner":{"w":1}}],"at":0})"},
        RoundTrip{"SiteInventoryInLine", R"({"site":{"page":"p","id":"s","publisher":{"id":"x"},"mobile":1}})",
                  R"({"id":"","site":{"id":"s","publisher":{"id":"x"},"page":"p","mobile":1},"at":0})"},
        RoundTrip{"AppInventoryInLine", R"({"app":{"bundle":"b","name":"n","privacypolicy":0}})",
                  R"({"id":"","app":{"name":"n","privacypolicy":0,"bundle":"b"},"at":0})"},
        RoundTrip{"NullExtIsNoExtension", R"({"ext":null,"imp":[{"ext":null}],"user":{"ext":null}})",
                  R"({"id":"","imp":[{"id":"","metric":null}],"user":{},"at":0})"},
        RoundTrip{"ExtKeptAndCompacted", R"({"ext": {"a": "<b>"}, "user": {"ext" :[ 1 ]}})",
                  R"({"id":"","user":{"ext":[1]},"at":0,"ext":{"a":"\u003cb\u003e"}})"},
        RoundTrip{"KeysSharingAPrefix",
                  R"({"imp":[{"displaymanagerver":"2","displaymanager":"d","banner":{"wmax":2,"w":1}}]})",
                  R"({"id":"","imp":[{"id":"","metric":null,"banner":{"w":1,"wmax":2},"displaymanager":"d",)"
                  R"("displaymanagerver":"2"}],"at":0})"},
        RoundTrip{"ConsentInUser", R"({"user":{"consent":"c","buyerid":"b"}})",
                  R"({"id":"","user":{"consent":"c","buyerid":"b"},"at":0})"}),
    [](const auto& p) { return std::string(p.param.name); });

// The getters return 1 when the member is absent and the stored value when it is present. This
// keeps an explicit 0, as on the app and the second video, distinct from "not given".
TEST(ModelTest, PrivacyPolicyAndBoxingAllowedDefaultToOne) {
  BidRequest request;
  ASSERT_TRUE(
      qvjson::Decode(R"({"site":{},"app":{"privacypolicy":0},"imp":[{"video":{}},{"video":{"boxingallowed":0}}]})",
                     request)
          .ok());
  EXPECT_EQ(request.Site->GetPrivacyPolicy(), 1);
  EXPECT_EQ(request.App->GetPrivacyPolicy(), 0);
  EXPECT_EQ(request.Imp[0].Video->GetBoxingAllowed(), 1);
  EXPECT_EQ(request.Imp[1].Video->GetBoxingAllowed(), 0);
}

// The expected text shows which members are written at their empty values: the bid's id, impid and
// price, the asset's id, the image's url, and the native response's "link" as null. Members never
// set are left out.
TEST(ModelTest, ResponseRecordsAlwaysWrittenMembers) {
  openrtb25::SeatBid seat;
  openrtb25::Bid& bid = seat.Bid.emplace_back();
  bid.Admobject.emplace().Nativeres.emplace().Asset.emplace_back().Img.emplace();
  // Ext holds raw JSON bytes, and the encoder writes them unchanged under "ext".
  bid.Ext.bytes = R"({"btype":1})";
  std::string out;
  ASSERT_EQ(qvjson::Encode(seat, out), qvjson::EncodeStatus::kOk);
  EXPECT_EQ(out, R"({"bid":[{"id":"","impid":"","price":0,"admobject":{"native":{"asset":[{"id":0,"img":{"url":""}}],)"
                 R"("link":null}},"ext":{"btype":1}}]})");
  // Encode appends rather than overwrites, so the buffer is cleared first. The two encodes below
  // then land back to back in one string. Each default-constructed extension record still writes
  // its single member.
  out.clear();
  ASSERT_EQ(qvjson::Encode(openrtb25::MainExt{}, out), qvjson::EncodeStatus::kOk);
  ASSERT_EQ(qvjson::Encode(openrtb25::BidExt{}, out), qvjson::EncodeStatus::kOk);
  EXPECT_EQ(out, R"({"pixelurl":""}{"btype":0})");
}

}  // namespace
