/*
 * Checks the order and outcome of the OpenRTB 2.5 Validate methods. Each case decodes a request
 * and compares the returned error pointer with an expected static error, where null means a pass.
 * The Audio, SeatBid and Bid checks and two error texts are then tested directly.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "json/decode.h"
#include "openrtb/openrtb25/bid_request.h"
#include "openrtb/openrtb25/response.h"

namespace {

using openrtb25::Error;

struct Check {
  const char* name;
  std::string request;
  // Errors are compared by address, so a case names the library's static error object. Null means
  // the request must pass.
  const Error* error;
  friend void PrintTo(const Check& c, std::ostream* os) { *os << c.request; }
};

class RequestValidateTest : public ::testing::TestWithParam<Check> {};

// Validate returns only the first failing check. Cases that break two rules, such as a missing id
// and no impressions, therefore pin which check runs first.
TEST_P(RequestValidateTest, GivesTheFirstFailingCheck) {
  openrtb25::BidRequest request;
  ASSERT_TRUE(qvjson::Decode(GetParam().request, request).ok());
  EXPECT_EQ(request.Validate(), GetParam().error);
}

// The request id is checked before the impression count, and site-and-app together is caught
// before impression ids. Audio is neither counted among an impression's assets nor checked for
// mimes during request validation. Video needs mimes and then protocols, and a lone "protocol" key
// also satisfies that second check.
INSTANTIATE_TEST_SUITE_P(
    Requests, RequestValidateTest,
    ::testing::Values(
        Check{"Passes", R"({"id":"r","imp":[{"id":"1","banner":{}}]})", nullptr},
        Check{"NoIdBeforeNoImpressions", R"({"imp":[]})", &openrtb25::ErrInvalidReqNoID},
        Check{"NoImpressions", R"({"id":"r"})", &openrtb25::ErrInvalidReqNoImps},
        Check{"SiteAndAppBeforeImpressions", R"({"id":"r","site":{},"app":{},"imp":[{}]})",
              &openrtb25::ErrInvalidReqMultiInv},
        Check{"ImpressionWithoutId", R"({"id":"r","imp":[{"id":"1"},{}]})", &openrtb25::ErrInvalidImpNoID},
        Check{"BannerAndVideo", R"({"id":"r","imp":[{"id":"1","banner":{},"video":{}}]})",
              &openrtb25::ErrInvalidImpMultiAssets},
        Check{"AudioNotCounted", R"({"id":"r","imp":[{"id":"1","banner":{},"audio":{}}]})", nullptr},
        Check{"AudioWithoutMimesPasses", R"({"id":"r","imp":[{"id":"1","audio":{}}]})", nullptr},
        Check{"VideoWithoutMimes", R"({"id":"r","imp":[{"id":"1","video":{"protocols":[2]}}]})",
              &openrtb25::ErrInvalidVideoNoMimes},
        Check{"VideoProtocolAlone", R"({"id":"r","imp":[{"id":"1","video":{"mimes":["v"],"protocol":2}}]})", nullptr},
        Check{"VideoWithoutProtocols", R"({"id":"r","imp":[{"id":"1","video":{"mimes":["v"]}}]})",
              &openrtb25::ErrInvalidVideoNoProtocols}),
    [](const auto& p) { return std::string(p.param.name); });

// Audio's own Validate demands mimes, even though request validation passes an audio without them.
// A seat bid needs at least one bid, then that bid needs an id, and then an impression id, in that
// order.
TEST(ValidateTest, AudioBidAndSeatBidChecks) {
  openrtb25::Audio audio;
  EXPECT_EQ(audio.Validate(), &openrtb25::ErrInvalidAudioNoMimes);
  audio.Mimes.push_back("audio/mp4");
  EXPECT_EQ(audio.Validate(), nullptr);

  openrtb25::SeatBid seat;
  EXPECT_EQ(seat.Validate(), &openrtb25::ErrInvalidSeatBidBid);
  openrtb25::Bid& bid = seat.Bid.emplace_back();
  EXPECT_EQ(seat.Validate(), &openrtb25::ErrInvalidBidNoID);
  bid.ID = "b";
  EXPECT_EQ(seat.Validate(), &openrtb25::ErrInvalidBidNoImpID);
  bid.ImpID = "1";
  EXPECT_EQ(seat.Validate(), nullptr);
}

TEST(ValidateTest, ErrorTexts) {
  EXPECT_EQ(openrtb25::ErrInvalidImpMultiAssets.text, "openrtb: impression has multiple assets");
  EXPECT_EQ(openrtb25::ErrInvalidVideoNoMaxDuration.text, "openrtb: video max-duration missing");
}

}  // namespace
