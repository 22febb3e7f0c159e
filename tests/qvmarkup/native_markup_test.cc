/*
 * Tests the native response builders NativeObject25 and NativeObject. One asset list is decoded in
 * each version's request shape, a native object is built from PlainAd with a title full of
 * characters that JSON escapes and two data texts, and the encoded JSON is compared whole. Each
 * requested asset is filled by kind from the title, icon, main image or a data text. An asset
 * asking for both a title and an image gives two entries with one id, and a video asset gives
 * none. 2.5 nests values in objects and adds the DMP pixel to imptrackers; 3.0 writes image and
 * data values flat and leaves out data the ad lacks.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "json/decode.h"
#include "json/encode.h"
#include "markup_fixture.h"
#include "qvmarkup/markup_native.h"

namespace {

using namespace qvad_test;

const qvmarkup::UrlBases kBases = qvmarkup::UrlBases::ForHost(kHost);

// Title; icon; main image; data the ad has; data it lacks; title and image in one asset; a video asset, which
// gives no entry.
constexpr const char* kAssets =
    R"([{"id":1,"req":1,"title":{"len":25}},{"id":2,"img":{"type":1}},{"id":3,"req":1,"img":{"type":3}},)"
    R"({"id":4,"data":{"type":2}},{"id":5,"data":{"type":12}},{"id":6,"title":{"len":9},"img":{"type":3}},)"
    R"({"id":7,"video":{}}])";

// This uses EXPECT, not ASSERT, so a failed decode still returns a default-built format and the
// test goes on to fail its comparison.
template <typename Format>
Format DecodeAssets(const std::string& json) {
  Format format;
  EXPECT_TRUE(qvjson::Decode(json, format).ok()) << json;
  return format;
}

// Encodes into a fresh string and expects the kOk status.
template <typename T>
std::string Json(const T& value) {
  std::string out;
  EXPECT_EQ(qvjson::Encode(value, out), qvjson::EncodeStatus::kOk);
  return out;
}

class NativeMarkupTest : public ::testing::Test {
 protected:
  // The constructor body runs after all members are initialized, so urls_ is built from PlainAd's
  // values; the changed title does not reach the URLs.
  NativeMarkupTest() {
    ad_.Title = "Shoes <&> \"50%\"";
    ad_.Data_objects = &data_;
  }

  // The map is keyed by data asset type: type 2 (asset 4) is present, type 12 (asset 5) is not.
  std::map<int64_t, std::string> data_{{2, "Comfortable shoes"}, {3, "4.5"}};
  qvmarkup::MarkupAd ad_ = PlainAd();
  qvmarkup::ViewerUrls urls_ = qvmarkup::MakeViewerUrls(kBases, kClickSecret, ad_, kBidId, kCookieId);
};

// The JSON of the URLs: "&" written as \u0026 by the JSON writer.
std::string JsonUrl(const std::string& url) {
  std::string out;
  // Only "&" needs rewriting, because the fixture URLs hold no "<" or ">".
  for (char c : url) c == '&' ? out += "\\u0026" : out += c;
  return out;
}

TEST_F(NativeMarkupTest, Version25) {
  // The list is named "assets" in the 2.5 request and "asset" in 3.0.
  auto request = DecodeAssets<openrtb25::Nativefmt>(std::string(R"({"assets":)") + kAssets + "}");
  std::string got = Json(qvmarkup::NativeObject25(kBases, ad_, urls_, request.Asset, "https://dmp.example/p?a=1&b=2"));
  EXPECT_EQ(got,
            R"({"native":{"asset":[)"
            R"({"id":1,"required":1,"title":{"text":"Shoes \u003c\u0026\u003e \"50%\""}},)"
            R"({"id":2,"img":{"url":"https://dsp.example.com/www/images/icon.png"}},)"
            R"({"id":3,"required":1,"img":{"url":"https://dsp.example.com/www/images/a1b2c3.jpg","w":300,"h":250}},)"
            R"({"id":4,"data":{"value":"Comfortable shoes"}},)"
            R"({"id":5,"data":{"value":""}},)"
            R"({"id":6,"title":{"text":"Shoes \u003c\u0026\u003e \"50%\""}},)"
            R"({"id":6,"img":{"url":"https://dsp.example.com/www/images/a1b2c3.jpg","w":300,"h":250}}],)"
            R"("link":{"url":")" +
                JsonUrl(kClickUrl) +
                R"("},)"
                R"("imptrackers":[")" +
                JsonUrl(kImpressionUrl) + R"(",")" + JsonUrl(kCookieSyncUrl) +
                R"(","https://dmp.example/p?a=1\u0026b=2"]}})");
}

TEST_F(NativeMarkupTest, Version3) {
  auto request = DecodeAssets<openrtb3::Nativefmt>(std::string(R"({"asset":)") + kAssets + "}");
  std::string got = Json(qvmarkup::NativeObject(kBases, ad_, urls_, request.Asset));
  EXPECT_EQ(got, R"({"asset":[)"
                 R"({"id":1,"required":1,"title":{"text":"Shoes \u003c\u0026\u003e \"50%\""}},)"
                 R"({"id":2,"img":"https://dsp.example.com/www/images/icon.png"},)"
                 R"({"id":3,"required":1,"img":"https://dsp.example.com/www/images/a1b2c3.jpg","w":300,"h":250},)"
                 R"({"id":4,"data":"Comfortable shoes"},)"
                 R"({"id":5},)"
                 R"({"id":6,"title":{"text":"Shoes \u003c\u0026\u003e \"50%\""}},)"
                 R"({"id":6,"img":"https://dsp.example.com/www/images/a1b2c3.jpg","w":300,"h":250}],)"
                 R"("link":{"url":")" +
                     JsonUrl(kClickUrl) + R"(","trkr":[")" + JsonUrl(kImpressionUrl) + R"(",")" +
                     JsonUrl(kCookieSyncUrl) + R"("]}})");
}

TEST_F(NativeMarkupTest, AdWithoutDataTexts) {
  // With no data map, 2.5 still writes an empty value, while 3.0 keeps only the id.
  ad_.Data_objects = nullptr;
  auto request25 = DecodeAssets<openrtb25::Nativefmt>(R"({"assets":[{"id":4,"data":{"type":2}}]})");
  auto request3 = DecodeAssets<openrtb3::Nativefmt>(R"({"asset":[{"id":4,"data":{"type":2}}]})");
  // The 2.5 object wraps its response in Nativeres, so only the asset list is compared.
  EXPECT_EQ(Json(qvmarkup::NativeObject25(kBases, ad_, urls_, request25.Asset, "").Nativeres->Asset),
            R"([{"id":4,"data":{"value":""}}])");
  EXPECT_EQ(Json(qvmarkup::NativeObject(kBases, ad_, urls_, request3.Asset).Asset), R"([{"id":4}])");
}

}  // namespace
