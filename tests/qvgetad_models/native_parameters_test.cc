// The native assets read from a banner's parameters: the data-object texts and the serialized parameters.
#include <gtest/gtest.h>

#include <string>

#include "qvgetad_models/native_data_objects.h"
#include "qvgetad_models/native_parameters.h"
#include "support/store_testing.h"

namespace {

using qvgetad::GetAd;
using qvgetad_models::DataObjects;
using qvgetad_models::NativeFmt;

// Writes a text in PHP's serialized form, s:<length>:"<text>";, where the length counts bytes, not
// characters.
std::string S(std::string_view text) { return "s:" + std::to_string(text.size()) + ":\"" + std::string(text) + "\";"; }

// A parameters array of the given serialized members (key and value texts already serialized).
std::string Params(std::initializer_list<std::pair<std::string, std::string>> members) {
  // The member count comes first, as the serialized array form requires.
  std::string text = "a:" + std::to_string(members.size()) + ":{";
  for (const auto& [key, value] : members) text += S(key) + value;
  return text + "}";
}

// A missing length (nullopt) puts no limit on the price.
NativeFmt DataLen(std::optional<int64_t> len) {
  NativeFmt fmt;
  fmt.dataLen = len;
  return fmt;
}

DataObjects Objects(const NativeFmt& fmt, std::string_view json) {
  // Decoding prints to standard output, so that output is captured only to keep it out of the
  // test's output.
  testing::internal::CaptureStdout();
  DataObjects objects = qvgetad_models::getnativeDataObject(fmt, json);
  testing::internal::GetCapturedStdout();
  return objects;
}

TEST(NativeDataObjectsTest, MembersGoUnderTheirAssetTypeAndThePriceKeepsToTheDataLength) {
  const std::string all =
      R"({"qv_data_sponsored":"Alpine","qv_data_desc":"Warm","qv_data_rating":"4.5","qv_data_likes":"12",)"
      R"("qv_data_downloads":"900","qv_data_price":"$12.50","qv_data_salesprice":"$9","qv_data_phoneno":"555",)"
      R"("qv_data_address":"1 Main St","qv_data_desc2":"More","qv_data_displayurl":"alpine.example",)"
      R"("qv_data_ctatext":"Buy","other":"ignored"})";
  // Each qv_data_ key maps to the number listed beside its value. "other" has no number and is
  // dropped.
  const DataObjects every = {{1, "Alpine"},          {2, "Warm"}, {3, "4.5"}, {4, "12"},        {5, "900"},
                             {6, "$12.50"},          {7, "$9"},   {8, "555"}, {9, "1 Main St"}, {10, "More"},
                             {11, "alpine.example"}, {12, "Buy"}};
  DataObjects without_price = every;
  without_price.erase(6);
  EXPECT_EQ(Objects(DataLen(std::nullopt), all), every);
  EXPECT_EQ(Objects(DataLen(6), all), every);  // "$12.50" is 6 bytes
  // A limit of 5 drops the 6-byte price, so a price is kept only while its byte length is at most
  // the limit.
  EXPECT_EQ(Objects(DataLen(5), all), without_price);
  EXPECT_EQ(Objects(DataLen(0), R"({"qv_data_desc":"longer than the limit"})"),
            (DataObjects{{2, "longer than the limit"}}));  // only the price is held to the length
}

TEST(NativeDataObjectsTest, NullsOtherKindsAndBadJsonGiveNoEntries) {
  struct Case {
    const char* json;
    DataObjects want;
  };
  for (const Case& c : {
           // Null and non-text values give no entry. For a repeated key the last value decides: a
           // later text replaces an earlier one, and a later null removes it. Names match
           // case-sensitively. Anything that is not a JSON object gives an empty map.
           Case{R"({"qv_data_address":"Harbor 4","qv_data_desc":null})", {{9, "Harbor 4"}}},
           Case{R"({"qv_data_likes":12,"qv_data_desc":"ok","qv_data_rating":{"x":1}})", {{2, "ok"}}},
           Case{R"({"qv_data_desc":"first","qv_data_desc":"second"})", {{2, "second"}}},
           Case{R"({"qv_data_desc":"kept","qv_data_desc":null})", {}},
           Case{R"({"QV_DATA_DESC":"names match exactly"})", {}},
           Case{"null", {}},
           Case{"", {}},
           Case{"not json", {}},
           Case{R"(["qv_data_desc"])", {}},
           Case{R"({"qv_data_desc":"unterminated)", {}},
       }) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(Objects(NativeFmt(), c.json), c.want);
  }
}

TEST(NativeDataObjectsTest, TheTextAndAnyDecodeErrorGoToStandardOutput) {
  store_testing::LogCapture log;
  testing::internal::CaptureStdout();
  qvgetad_models::DecodeDataObjects("{oops");
  std::string out = testing::internal::GetCapturedStdout();
  // The decoded text is printed first, with a newline, and the decode error follows it.
  EXPECT_EQ(out.substr(0, 6), "{oops\n");
  ASSERT_EQ(log.Messages().size(), 1u);
  // The logged error line also appears in standard output.
  EXPECT_NE(out.find(log.Messages()[0]), std::string::npos) << out;
}

// The row's width and height are set so tests can see whether the parameters replace them.
GetAd Row(std::string parameters) {
  GetAd ad;
  ad.Ad_id = 7;
  ad.Width = 300;
  ad.Height = 250;
  ad.Parameters = std::move(parameters);
  return ad;
}

// Applies the parameters of `ad` with standard output and the log captured; the log's messages.
bool Apply(GetAd& ad, std::vector<std::string>* messages = nullptr) {
  store_testing::LogCapture log;
  testing::internal::CaptureStdout();
  // A false result means the ad cannot be shown.
  bool ok = qvgetad_models::ApplyNativeParameters(ad);
  testing::internal::GetCapturedStdout();
  if (messages) *messages = log.Messages();
  return ok;
}

TEST(NativeParametersTest, FillsTheNativeFieldsAndKeepsTheParametersText) {
  const std::string title =
      "Gr\xC3\xBC\xC3\x9F"
      "e";  // 5 characters, 7 bytes
  const std::string text = Params({{"title", S(title)},
                                   {"data_objects", S(R"({"qv_data_desc":"Fresh","qv_data_price":"$1"})")},
                                   {"filename", S("main.jpg")},
                                   {"icon_image", S("icon.png")},
                                   {"is_icon_image", S("1")},
                                   {"native_width", S("1200")},
                                   {"native_height", "i:627;"}});
  GetAd ad = Row(text);
  ASSERT_TRUE(Apply(ad));
  EXPECT_EQ(ad.Title, title);
  // Length is the title's byte count, 7, not its 5 characters.
  EXPECT_EQ(ad.Length, 7);
  EXPECT_EQ(ad.Filename, "main.jpg");
  EXPECT_EQ(ad.Icon_image, "icon.png");
  EXPECT_EQ(ad.Is_icon_image, "1");
  EXPECT_EQ(ad.Width, 1200);
  EXPECT_EQ(ad.Height, 627);
  EXPECT_EQ(ad.Data_objects, (DataObjects{{2, "Fresh"}, {6, "$1"}}));
  // The parameters text stays as it was after the fields are filled.
  EXPECT_EQ(ad.Parameters, text);
}

TEST(NativeParametersTest, TheNativeSizeComesFromTheRowUnlessGivenAndIsZeroWhenNotAnInteger) {
  struct Case {
    const char* what;
    std::string width;  // the serialized value, empty for no member
    int64_t want;
  };
  for (const Case& c : {
           // Only an integer, or a text of an optional sign and digits, sets the width. An absent
           // or null member keeps the row's 300, and any other value sets 0.
           Case{"absent", "", 300},
           Case{"null", "N;", 300},
           Case{"a decimal text", S("480"), 480},
           Case{"a signed text", S("-5"), -5},
           Case{"an integer", "i:64;", 64},
           Case{"not a number", S("wide"), 0},
           Case{"a number with a unit", S("480px"), 0},
           Case{"a fraction", S("480.5"), 0},
           Case{"empty", S(""), 0},
           Case{"a float value", "d:480;", 0},
           Case{"an array", "a:0:{}", 0},
       }) {
    SCOPED_TRACE(c.what);
    GetAd ad = c.width.empty() ? Row(Params({{"title", S("T")}, {"filename", S("f.jpg")}}))
                               : Row(Params({{"title", S("T")}, {"filename", S("f.jpg")}, {"native_width", c.width}}));
    ASSERT_TRUE(Apply(ad));
    EXPECT_EQ(ad.Width, c.want);
    // Height has no member here, so it keeps the row's 250 in every case.
    EXPECT_EQ(ad.Height, 250);
  }
}

TEST(NativeParametersTest, OptionalMembersMayBeMissing) {
  GetAd ad = Row(Params({{"title", S("T")}, {"filename", S("f.jpg")}, {"icon_image", "N;"}}));
  // Is_icon_image is preset, so its unchanged value shows that an absent member leaves the field
  // as it was.
  ad.Is_icon_image = "row";
  ASSERT_TRUE(Apply(ad));
  EXPECT_EQ(ad.Icon_image, "");
  EXPECT_EQ(ad.Is_icon_image, "row");
  EXPECT_EQ(ad.Data_objects, DataObjects{});  // present and empty
}

TEST(NativeParametersTest, ParametersThatCannotMakeAnAdDropItWithALogLine) {
  struct Case {
    const char* what;
    std::string parameters;
    const char* logged;
  };
  for (const Case& c : {
           // A text that is not serialized, or is cut short, fails to unserialize. A title or
           // filename that is missing, null or not a text drops the ad, and so does a top level
           // that is not an array, which is reported as holding no title.
           Case{"not serialized", "{\"title\":\"x\"}", "php unserialize: "},
           Case{"truncated", Params({{"title", S("T")}}).substr(0, 20), "php unserialize: "},
           Case{"no title", Params({{"filename", S("f.jpg")}}),
                "Native ad 7 is not shown: its parameters hold no title"},
           Case{"null title", Params({{"title", "N;"}, {"filename", S("f.jpg")}}), "hold no title"},
           Case{"title not a text", Params({{"title", "a:0:{}"}, {"filename", S("f.jpg")}}), "hold no title"},
           Case{"no image", Params({{"title", S("T")}}), "hold no filename"},
           Case{"not an array", S("title"), "hold no title"},
       }) {
    SCOPED_TRACE(c.what);
    GetAd ad = Row(c.parameters);
    std::vector<std::string> messages;
    // Each case must give false and exactly one log line.
    EXPECT_FALSE(Apply(ad, &messages));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(c.logged), std::string::npos) << messages[0];
  }
}

}  // namespace
