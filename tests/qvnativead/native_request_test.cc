/*
 * Checks how OpenRTB 2.5 and 3.0 native requests are summed up into one NativeFmt holding the
 * title length, the image's type, sizes and MIME words, and, for 3.0 only, a data asset. Each test
 * decodes JSON into the request types with Decoded, passes it to NativeFmt25, NativeFmt3 or
 * NativeRequest25, and compares the result with a NativeFmt built field by field. NativeFmt
 * equality therefore decides most results, and fields a test leaves unset must stay at their
 * defaults.
 */
#include "qvnativead/native_request.h"

#include <gtest/gtest.h>

#include <string>

#include "json/decode.h"

namespace {

using qvgetad_models::NativeFmt;
using qvnativead::NativeFmt25;
using qvnativead::NativeFmt3;
using qvnativead::NativeRequest25;

// A failed decode is recorded as a non-fatal failure that names the JSON, and the value is
// returned anyway, so the test goes on to its own checks.
template <typename T>
T Decoded(std::string_view json) {
  T value;
  EXPECT_TRUE(qvjson::Decode(json, value).ok()) << json;
  return value;
}

// Title 25, a main image with MIME types, a data asset, then an icon image without MIME types.
constexpr std::string_view kAssets25 =
    R"({"assets":[{"id":1,"req":1,"title":{"len":25}},)"
    R"({"id":2,"img":{"type":3,"w":1200,"h":627,"wmin":600,"hmin":314,"mime":["image/png","image/jpeg"]}},)"
    R"({"id":3,"data":{"type":6,"len":5}}]})";

TEST(NativeRequestTest, TheSummaryOfA25NativeRequest) {
  NativeFmt want;
  want.titleLen = 25;
  want.imgType = 3;
  want.imgW = 1200;
  want.imgH = 627;
  want.imgWmin = 600;
  want.imgHmin = 314;
  // Only the subtypes of image/png and image/jpeg are kept, joined by commas in the order the
  // request lists them.
  want.imgMime = "png,jpeg";
  // OpenRTB 2.5 data assets add nothing.
  EXPECT_EQ(NativeFmt25(Decoded<openrtb25::Nativefmt>(kAssets25)), want);
}

// Assets are read in order, and each title or image asset replaces what an earlier one set, so the
// 90 title and the 80x80 icon win; the icon lists no MIME types, so the full word set replaces the
// earlier png.
TEST(NativeRequestTest, ALaterAssetOverwritesAndAnImageWithoutMimeTypesTakesEveryImageWord) {
  auto request = Decoded<openrtb25::Nativefmt>(
      R"({"assets":[{"id":1,"title":{"len":25}},{"id":2,"img":{"type":3,"w":1200,"h":627,"mime":["image/png"]}},)"
      R"({"id":3,"title":{"len":90}},{"id":4,"img":{"type":1,"w":80,"h":80}}]})");
  NativeFmt got = NativeFmt25(request);
  EXPECT_EQ(got.titleLen, 90);
  EXPECT_EQ(got.imgType, 1);
  EXPECT_EQ(got.imgW, 80);
  EXPECT_EQ(got.imgH, 80);
  EXPECT_EQ(got.imgWmin, 0);
  EXPECT_EQ(got.imgMime, "jpg,gif,jpeg,png");
}

// A request with only a data asset sets nothing, so the 2.5 summary equals a default-built
// NativeFmt.
TEST(NativeRequestTest, WithoutTitleOrImageAssetsTheirKeysStayAbsent) {
  NativeFmt got = NativeFmt25(Decoded<openrtb25::Nativefmt>(R"({"assets":[{"id":1,"data":{"type":2,"len":90}}]})"));
  EXPECT_EQ(got, NativeFmt());
}

// The cases trace the choice: with both present, request's 10 wins over requestobj's 20;
// requestobj alone gives 20; with neither, the result is null.
TEST(NativeRequestTest, A25NativeObjectIsBidFromItsRequestOrElseItsRequestobj) {
  const std::string request = R"({"id":1,"title":{"len":10}})";
  const std::string requestobj = R"({"id":1,"title":{"len":20}})";
  struct Case {
    std::string json;
    std::optional<int64_t> titleLen;  // absent: no native request
  };
  for (const Case& c : {
           Case{R"({"request":{"assets":[)" + request + R"(]},"requestobj":{"assets":[)" + requestobj + "]}}", 10},
           Case{R"({"requestobj":{"assets":[)" + requestobj + "]}}", 20},
           Case{R"({"request":{"assets":[)" + request + "]}}", 10},
           Case{R"({"ver":"1.2"})", std::nullopt},
       }) {
    SCOPED_TRACE(c.json);
    auto native = Decoded<openrtb25::Native>(c.json);
    const openrtb25::Nativefmt* chosen = NativeRequest25(native);
    ASSERT_EQ(chosen != nullptr, c.titleLen.has_value());
    if (chosen) {
      EXPECT_EQ(NativeFmt25(*chosen).titleLen, c.titleLen);
    }
  }
}

// Unlike 2.5, the 3.0 summary keeps a data asset; of the two here, the later one (type 6, length
// 5) is the one it holds.
TEST(NativeRequestTest, TheSummaryOfA30NativeFormatHoldsItsDataAsset) {
  auto nativefmt = Decoded<openrtb3::Nativefmt>(
      R"({"asset":[{"id":1,"req":1,"title":{"len":25}},)"
      R"({"id":2,"img":{"type":3,"w":1200,"h":627,"wmin":600,"hmin":314,"mime":["image/gif"]}},)"
      R"({"id":3,"data":{"type":2,"len":90}},{"id":4,"data":{"type":6,"len":5}}]})");
  NativeFmt want;
  want.titleLen = 25;
  want.imgType = 3;
  want.imgW = 1200;
  want.imgH = 627;
  want.imgWmin = 600;
  want.imgHmin = 314;
  want.imgMime = "gif";
  want.dataType = 6;
  want.dataLen = 5;
  EXPECT_EQ(NativeFmt3(nativefmt), want);
}

}  // namespace
