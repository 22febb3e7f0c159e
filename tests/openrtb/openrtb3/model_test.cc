/*
 * Checks decoding and encoding of the OpenRTB 3.0 request model. Three parameterised suites,
 * covering the transaction layer, placements and context records, share one round-trip test. It
 * decodes a fragment and compares the written-back text, or expects a type mismatch when that text
 * is empty. Helper functions wrap a fragment in the members every written request carries, so
 * placement and context cases state only their own part. Item validation and the members a seat
 * bid writes are tested separately.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "json/decode.h"
#include "json/encode.h"
#include "openrtb/openrtb3/request.h"
#include "openrtb/openrtb3/response.h"

namespace {

using openrtb3::Request;

// A request fragment and the line it is written back as (empty: the decode fails with a type mismatch).
struct RoundTrip {
  // This name is used as-is by the instantiation's name generator, so it must be unique in its
  // suite and hold only letters, digits and underscores.
  const char* name;
  std::string input;
  std::string written_back;
  // gtest uses PrintTo to show the input JSON in listings and failure messages.
  friend void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.input; }
};

// The members every written request has, around what a case puts in "context" or in the placement of one item.
std::string InContext(const std::string& context) { return R"({"context":)" + context + "}"; }
// An encoded request always writes "id" and "item", with null for an absent item list, so a
// context case's expected text carries both ahead of "context".
std::string ContextWritten(const std::string& context) { return R"({"id":"","item":null,"context":)" + context + "}"; }
std::string InPlacement(const std::string& placement) {
  return R"({"item":[{"id":"1","spec":{"placement":)" + placement + "}}]}";
}
// The item's "1" id survives the round trip. An absent "context" is written as an empty object,
// unlike an absent "item", which is written as null.
std::string PlacementWritten(const std::string& placement) {
  return R"({"id":"","item":[{"id":"1","spec":{"placement":)" + placement + R"(}}],"context":{}})";
}

class RequestRoundTripTest : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(RequestRoundTripTest, WrittenBackAsExpected) {
  Request request;
  auto result = qvjson::Decode(GetParam().input, request);
  // Failure cases stop after checking the status, and the request is not encoded.
  if (GetParam().written_back.empty()) {
    EXPECT_EQ(result.status, qvjson::DecodeStatus::kTypeMismatch);
    return;
  }
  ASSERT_TRUE(result.ok()) << qvjson::DescribeDecodeResult(result);
  std::string out;
  ASSERT_EQ(qvjson::Encode(request, out), qvjson::EncodeStatus::kOk);
  EXPECT_EQ(out, GetParam().written_back);
}

INSTANTIATE_TEST_SUITE_P(
    Transaction, RequestRoundTripTest,
    ::testing::Values(
        RoundTrip{"EmptyKeepsIdItemAndContext", R"({})", R"({"id":"","item":null,"context":{}})"},
        RoundTrip{"StandardWrapperIsNotAMember", R"({"openrtb":{"ver":"3.0","request":{"id":"r","item":[]}}})",
                  R"({"id":"","item":null,"context":{}})"},
        RoundTrip{"NullLeavesMembersAsTheyWere", R"({"id":null,"item":null,"context":null,"at":null,"ext":null})",
                  R"({"id":"","item":null,"context":{}})"},
        RoundTrip{"NullExtIsNoExtension", R"({"item":[{"id":"1","ext":null}],"ext":null})",
                  R"({"id":"","item":[{"id":"1","spec":null}],"context":{}})"},
        RoundTrip{"AtHasNoDefault", R"({"at":0,"item":[{"deal":[{"id":"d"}]}]})",
                  R"({"id":"","item":[{"id":"","deal":[{"id":"d"}],"spec":null}],"context":{}})"},
        RoundTrip{"AtKept", R"({"at":2,"item":[{"deal":[{"at":1,"qty":5}]}]})",
                  R"({"id":"","at":2,"item":[{"id":"","deal":[{"at":1}],"spec":null}],"context":{}})"},
        RoundTrip{"SpecPlacementNullWhenAbsent", R"({"item":[{"spec":{}}]})",
                  R"({"id":"","item":[{"id":"","spec":{"placement":null}}],"context":{}})"},
        RoundTrip{"WSeatInRange", R"({"wseat":1})", R"({"id":"","wseat":1,"item":null,"context":{}})"},
        RoundTrip{"WSeatOutOfRange", R"({"wseat":300})", ""}, RoundTrip{"PackageOutOfRange", R"({"package":-129})", ""},
        RoundTrip{"DeliveryOutOfRange", R"({"item":[{"dlvy":128}]})", ""},
        RoundTrip{"QuantityFraction", R"({"item":[{"qty":1.5}]})", ""},
        RoundTrip{"TMaxBeyondDoublePrecision", R"({"tmax":9007199254740993})",
                  R"({"id":"","tmax":9007199254740993,"item":null,"context":{}})"},
        RoundTrip{"TestAsText", R"({"test":"1"})", ""}, RoundTrip{"CurAsObject", R"({"cur":{}})", ""},
        RoundTrip{"ContextAsText", R"({"context":"site"})", ""},
        RoundTrip{"CaseBlindKeys", R"({"ID":"r","Item":[{"Id":"1","SPEC":{"Placement":{"TagId":"t"}}}],"TMAX":5})",
                  R"({"id":"r","tmax":5,"item":[{"id":"1","spec":{"placement":{"tagid":"t"}}}],"context":{}})"},
        RoundTrip{"ExtKeptAndCompacted",
                  R"({"ext": {"a": "<b>", "n": [1, 2.50]}, "item": [{"id": "1", "ext": {"x" : null}}]})",
                  R"({"id":"","item":[{"id":"1","spec":null,"ext":{"x":null}}],"context":{},)"
                  R"("ext":{"a":"\u003cb\u003e","n":[1,2.50]}})"},
        RoundTrip{"SourceFdAndSignature", R"({"source":{"ds":"sig","fd":1,"ts":1715941234567}})",
                  R"({"id":"","source":{"fd":1,"ts":1715941234567,"ds":"sig"},"item":null,"context":{}})"}),
    [](const auto& p) { return std::string(p.param.name); });

// Display mimes are read only under "mimes", not "mime". Native assets are read only under
// "asset", so "assets" is dropped and the list is written as null. Formats, events, and image and
// data assets write absent numbers as 0 and absent lists as null. Video "playmethod" must be a
// list, while audio's must be one number. Audio keeps both maxext and maxextended, but video keeps
// only maxextended. A companion is read as a display placement, dropping keys it does not hold.
INSTANTIATE_TEST_SUITE_P(
    Placement, RequestRoundTripTest,
    ::testing::Values(
        RoundTrip{"DisplayMimesUnderMimes", InPlacement(R"({"display":{"mimes":["image/png"]}})"),
                  PlacementWritten(R"({"display":{"mimes":["image/png"]}})")},
        RoundTrip{"DisplayMimeUnderAdcomKeyDropped", InPlacement(R"({"display":{"mime":["image/png"]}})"),
                  PlacementWritten(R"({"display":{}})")},
        RoundTrip{"FormatAndEventAlwaysWritten", InPlacement(R"({"display":{"displayfmt":[{}],"event":[{}]}})"),
                  PlacementWritten(R"({"display":{"displayfmt":[{"w":0,"h":0}],"event":[{"type":0,"method":null}]}})")},
        RoundTrip{"NativeAssetsUnderAsset", InPlacement(R"({"display":{"nativefmt":{"assets":[{"id":1}]}}})"),
                  PlacementWritten(R"({"display":{"nativefmt":{"asset":null}}})")},
        RoundTrip{"ImageAssetAlwaysWritten", InPlacement(R"({"display":{"nativefmt":{"asset":[{"img":{"type":3}}]}}})"),
                  PlacementWritten(R"({"display":{"nativefmt":{"asset":[{"id":0,"img":{"type":3,"w":0,"wmin":0,)"
                                   R"("h":0,"hmin":0,"mime":null}}]}}})")},
        RoundTrip{"DataAssetLenAlwaysWritten",
                  InPlacement(R"({"display":{"nativefmt":{"asset":[{"data":{"type":1},"title":{},"req":1}]}}})"),
                  PlacementWritten(R"({"display":{"nativefmt":{"asset":[{"id":0,"req":1,"title":{},)"
                                   R"("data":{"type":1,"len":0}}]}}})")},
        RoundTrip{"VideoPlaymethodIsAList", InPlacement(R"({"video":{"playmethod":1}})"), ""},
        RoundTrip{"AudioPlaymethodIsOneValue", InPlacement(R"({"audio":{"playmethod":[1]}})"), ""},
        RoundTrip{"AudioHoldsMaxextendedAndMaxext",
                  InPlacement(R"({"audio":{"maxext":30,"maxextended":60,"playmethod":1,"ext":{}}})"),
                  PlacementWritten(R"({"audio":{"playmethod":1,"maxextended":60,"maxext":30}})")},
        RoundTrip{"VideoMaxextUnderMaxextended", InPlacement(R"({"video":{"maxext":30,"maxextended":60,"unit":1}})"),
                  PlacementWritten(R"({"video":{"maxextended":60}})")},
        RoundTrip{"CompanionIsADisplayPlacement",
                  InPlacement(R"({"video":{"comp":[{"display":{"instl":1},"vcm":1}],"comptype":[1]}})"),
                  PlacementWritten(R"({"video":{"comp":[{"display":{"instl":1}}],"comptype":[1]}})")}),
    [](const auto& p) { return std::string(p.param.name); });

// Content "context" must be a bare number, so a quoted one fails. Site keeps sectioncat, ref and
// pub from the case and drops publisher, while app keeps publisher and drops pub. Device writes
// type and devicetype ahead of the other keys and needs os as text. regionFIPS104 is read
// case-blind and written in that mixed case. Dooh drops venuetype.
INSTANTIATE_TEST_SUITE_P(
    Context, RequestRoundTripTest,
    ::testing::Values(
        RoundTrip{"ContentContextNumber", InContext(R"({"app":{"content":{"context":3}}})"),
                  ContextWritten(R"({"app":{"content":{"context":3}}})")},
        RoundTrip{"ContentContextQuotedNumber", InContext(R"({"app":{"content":{"context":"3"}}})"), ""},
        RoundTrip{"SiteIsFlatWithAdcomPublisher",
                  InContext(R"({"site":{"ref":"r","sectioncat":["a"],"sectcat":["b"],"publisher":{"id":"x"},)"
                            R"("pub":{"id":"p"},"content":{"id":"c"},"keywords":"k","search":"s"}})"),
                  ContextWritten(R"({"site":{"sectioncat":["a"],"ref":"r","pub":{"id":"p"}}})")},
        RoundTrip{"AppInventoryInLine",
                  InContext(R"({"app":{"bundle":"b","name":"n","pub":{"id":"x"},"publisher":{"id":"p"},)"
                            R"("privacypolicy":0}})"),
                  ContextWritten(R"({"app":{"name":"n","privacypolicy":0,"publisher":{"id":"p"},"bundle":"b"}})")},
        RoundTrip{"DeviceTypeAheadOfTheStandardKeys",
                  InContext(R"({"device":{"connectiontype":2,"os":"iOS","type":1,"devicetype":4}})"),
                  ContextWritten(R"({"device":{"type":1,"devicetype":4,"os":"iOS","connectiontype":2}})")},
        RoundTrip{"DeviceOsIsText", InContext(R"({"device":{"os":1}})"), ""},
        RoundTrip{"GeoRegionFipsLowerCase", InContext(R"({"device":{"geo":{"regionfips104":"GM08"}}})"),
                  ContextWritten(R"({"device":{"geo":{"regionFIPS104":"GM08"}}})")},
        RoundTrip{"RegsUsPrivacyCaseBlind", InContext(R"({"Regs":{"US_PRIVACY":"1YNN","gdpr":1}})"),
                  ContextWritten(R"({"regs":{"gdpr":1,"us_privacy":"1YNN"}})")},
        RoundTrip{"UserConsentInUser", InContext(R"({"user":{"customdata":"c","consent":"x","buyerid":"b"}})"),
                  ContextWritten(R"({"user":{"consent":"x","buyerid":"b","customdata":"c"}})")},
        RoundTrip{"DoohOnlyItsMembers",
                  InContext(R"({"dooh":{"etime":1,"venuetype":["x"],"fixed":1,"pub":{"name":"n"},"id":"d"}})"),
                  ContextWritten(R"({"dooh":{"id":"d","pub":{"name":"n"},"fixed":1,"etime":1}})")}),
    [](const auto& p) { return std::string(p.param.name); });

struct ItemCheck {
  const char* name;
  std::string item;
  // Errors are compared by address, and null means the item must pass.
  const openrtb3::Error* error;
  friend void PrintTo(const ItemCheck& c, std::ostream* os) { *os << c.item; }
};

class ItemValidateTest : public ::testing::TestWithParam<ItemCheck> {};

// The item is decoded on its own, without a request around it, and Validate's first failing check
// is compared.
TEST_P(ItemValidateTest, GivesTheFirstFailingCheck) {
  openrtb3::Item item;
  ASSERT_TRUE(qvjson::Decode(GetParam().item, item).ok());
  EXPECT_EQ(item.Validate(), GetParam().error);
}

// The id is checked before the spec. A spec given as null counts as missing, just like an absent
// one, while an empty spec object passes.
INSTANTIATE_TEST_SUITE_P(
    Items, ItemValidateTest,
    ::testing::Values(ItemCheck{"Passes", R"({"id":"1","spec":{}})", nullptr},
                      ItemCheck{"NoIdBeforeNoSpec", R"({})", &openrtb3::ErrInvalidItemID},
                      ItemCheck{"NoId", R"({"spec":{"placement":{}}})", &openrtb3::ErrInvalidItemID},
                      ItemCheck{"NoSpec", R"({"id":"1"})", &openrtb3::ErrInvalidItemSpec},
                      ItemCheck{"NullSpec", R"({"id":"1","spec":null})", &openrtb3::ErrInvalidItemSpec}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ItemValidateTest, ErrorTexts) {
  EXPECT_EQ(openrtb3::ErrInvalidItemID.text, "openrtb: item ID missing");
  EXPECT_EQ(openrtb3::ErrInvalidItemSpec.text, "openrtb: item Spec missing");
}

// The first bid has only an item and a macro with no key. It writes no id or price, and its macro
// writes only "key":"", unlike 2.5, where an empty bid wrote id, impid and price. The second bid
// writes display ahead of audio even though audio was set first. Its event writes only method, and
// its asset writes id 0 although the id was never set.
TEST(ResponseTest, MembersWrittenAndLeftOut) {
  openrtb3::SeatBid seat;
  seat.Seat = "seat-1";
  openrtb3::Bid& free_bid = seat.Bid.emplace_back();
  free_bid.Item = "1";
  free_bid.Macro.emplace_back();
  openrtb3::Bid& bid = seat.Bid.emplace_back();
  bid.ID = "b";
  bid.Price = 0.5;
  openrtb3::Media& media = bid.Media.emplace();
  media.Audio.emplace().Ctype.push_back(3);
  openrtb3::DisplayRes& display = media.Display.emplace();
  display.Event.emplace().Method = 1;
  openrtb3::Assetval& asset = display.Native.emplace().Asset.emplace_back();
  asset.Img = "https://cdn.example/i.png";
  asset.W = 1200;
  asset.Link.emplace().Trkr.push_back("https://t.example/c");
  std::string out;
  ASSERT_EQ(qvjson::Encode(seat, out), qvjson::EncodeStatus::kOk);
  EXPECT_EQ(out, R"({"seat":"seat-1","bid":[{"item":"1","macro":[{"key":""}]},{"id":"b","price":0.5,"media":{)"
                 R"("display":{"event":{"method":1},"native":{"asset":[{"id":0,"img":"https://cdn.example/i.png",)"
                 R"("w":1200,"link":{"trkr":["https://t.example/c"]}}]}},"audio":{"ctype":[3]}}}]})");
}

}  // namespace
