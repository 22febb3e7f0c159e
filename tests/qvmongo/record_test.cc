// The stored form of recorded requests and their answers, built as the savers build it, before anything is
// sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "json/encode.h"
#include "qvmongo/bson_form.h"
#include "qvmongo/bson_inspect.h"
#include "qvmongo/versions.h"

namespace {

using bson_inspect::CanonicalAt;
using bson_inspect::KeysAt;
using qvmongo_testing::Version25;
using qvmongo_testing::Version30;
using Keys = std::vector<std::string>;

// These build the canonical extended JSON that CanonicalAt gives, so each expectation names the
// stored BSON type as well as the value: Int is int32, Long int64, Double a double.
std::string Int(int64_t value) { return R"({ "$numberInt" : ")" + std::to_string(value) + R"(" })"; }
std::string Long(int64_t value) { return R"({ "$numberLong" : ")" + std::to_string(value) + R"(" })"; }
std::string Double(const char* value) { return std::string(R"({ "$numberDouble" : ")") + value + R"(" })"; }
// Subtype 00 is generic binary; Binary("") is the empty payload an unset ext is stored as.
std::string Binary(const char* base64) {
  return std::string(R"({ "$binary" : { "base64" : ")") + base64 + R"(", "subType" : "00" } })";
}

class RecordTest : public ::testing::Test {
 protected:
  // doc_ is freed once here; Build releases it before each new copy.
  ~RecordTest() override { bson_destroy(&doc_); }

  // Builds the document of the request record of `json`, as recorded for exchange 7; keeps the request's own
  // JSON form in `data_`.
  template <typename Version>
  void Build(const std::string& json) {
    // DecodeRequest and Build come from the version's test type, so one fixture checks both 2.5
    // and 3.0.
    typename Version::Request request = qvmongo_testing::DecodeRequest<Version>(json);
    qvmongo::KeptRequest kept;
    kept.ID = qvmongo::ObjectId::New();
    kept.Datetime = "2021-03-09 07:15:00";
    // Builds the record for exchange 7 with the test's id and datetime; a null result fails the
    // test.
    const bson_t* built = Version::Build(request, 7, kept);
    ASSERT_NE(built, nullptr);
    // bson_copy_to initializes its target, so doc_ is destroyed first to release what a previous
    // Build left. The copy keeps the document in the fixture for the later checks.
    bson_destroy(&doc_);
    bson_copy_to(built, &doc_);
    data_.clear();
    // data_ holds the request encoded again by its model, the text "data" is expected to carry.
    ASSERT_EQ(qvjson::Encode(request, data_), qvjson::EncodeStatus::kOk);
  }

  // An empty path gives the top-level keys; dotted paths descend, with numbers indexing arrays.
  void ExpectKeys(const std::pair<std::string, Keys>& c) { EXPECT_EQ(KeysAt(&doc_, c.first), c.second) << c.first; }
  void ExpectValue(const std::pair<std::string, std::string>& c) {
    EXPECT_EQ(CanonicalAt(&doc_, c.first), c.second) << c.first;
  }
  // `data`: the request as its model writes it back.
  void ExpectData() {
    bson_iter_t iter;
    // "data" must be a UTF-8 string equal to data_.
    ASSERT_TRUE(bson_iter_init_find(&iter, &doc_, "data") && BSON_ITER_HOLDS_UTF8(&iter));
    EXPECT_EQ(bson_iter_utf8(&iter, nullptr), data_);
  }

  bson_t doc_ = BSON_INITIALIZER;
  std::string data_;
};

// Key lists the two versions share: the top level, geo, user and publisher are the same in 2.5 and
// 3.0, and the 3.0 device only adds "type".
const Keys kRequestKeys = {"_id",    "requestId", "data", "bidderid", "cur", "geo",
                           "device", "site",      "user", "deal",     "pmp", "datetime"};
const Keys kGeoKeys = {"lat",    "lon",           "type",  "accuracy", "lastfix", "ipservice", "country",
                       "region", "regionfips104", "metro", "city",     "zip",     "utcoffset", "ext"};
const Keys kDeviceKeys25 = {"ua",     "geo",      "dnt",      "lmt",      "ip",      "ipv6",   "devicetype", "make",
                            "model",  "os",       "osver",    "hwver",    "h",       "w",      "ppi",        "pxratio",
                            "js",     "geofetch", "flashver", "language", "carrier", "mccmnc", "conntype",   "ifa",
                            "idsha1", "idmd5",    "pidsha1",  "pidmd5",   "macsha1", "macmd5", "ext"};
const Keys kUserKeys = {"id",       "consent",    "buyerid", "buyeruid", "yob", "gender",
                        "keywords", "customdata", "geo",     "data",     "ext"};
const Keys kPublisherKeys = {"id", "name", "cat", "domain", "ext"};

TEST_F(RecordTest, KeysInStoredOrder25) {
  Build<Version25>(qvmongo_testing::ReadTestData(Version25::kRichRequest));
  const std::pair<std::string, Keys> cases[] = {
      {"", kRequestKeys},
      {"geo", kGeoKeys},
      {"device", kDeviceKeys25},
      {"site", {"inventory", "amp", "page", "ref", "search", "mobile"}},
      {"site.inventory",
       {"id", "name", "domain", "cat", "sectioncat", "pagecat", "privacypolicy", "publisher", "content", "keywords",
        "ext"}},
      {"site.inventory.publisher", kPublisherKeys},
      {"site.inventory.content",
       {"id",
        "episode",
        "title",
        "series",
        "season",
        "artist",
        "genre",
        "album",
        "isrc",
        "producer",
        "url",
        "cat",
        "prodquality",
        "videoquality",
        "context",
        "contentrating",
        "userrating",
        "qagmediarating",
        "keywords",
        "livestream",
        "sourcerelationship",
        "len",
        "language",
        "embeddable",
        "data",
        "ext"}},
      {"user", kUserKeys},
      {"user.data.0", {"id", "name", "segment", "ext"}},
      {"user.data.0.segment.0", {"id", "name", "value", "ext"}},
      {"deal.deal0.0",
       {"id", "bidfloor", "bidfloorcurrency", "wseat", "wadvdomain", "auctiontype", "ext", "seats", "type"}},
      {"deal", {"deal0", "deal2"}},  // the second impression has no pmp object
      {"pmp", {"pmp0", "pmp2"}},
  };
  for (const auto& c : cases) ExpectKeys(c);
}

TEST_F(RecordTest, ValuesKeepTheirStoredTypes25) {
  Build<Version25>(qvmongo_testing::ReadTestData(Version25::kRichRequest));
  const std::pair<std::string, std::string> cases[] = {
      {"requestId", R"("req-25-rich")"},
      {"bidderid", Int(7)},
      {"cur", R"("USD,EUR")"},
      {"datetime", R"("2021-03-09 07:15:00")"},
      {"geo.lat", Double("52.5")},
      {"geo.lastfix", Long(5000000000)},
      {"geo.utcoffset", Int(-120)},
      {"geo.regionfips104", R"("GM16")"},
      {"geo.ext", Binary("eyJnIjp0cnVlfQ==")},  // {"g":true}
      {"device.geo.country", R"("DEU")"},
      {"device.pxratio", Double("2.0")},
      {"device.devicetype", Int(2)},
      {"device.dnt", Int(0)},
      {"device.ipv6", R"("")"},
      {"device.ext", Binary("eyJkIjpbMSwyXX0=")},  // {"d":[1,2]}
      {"site.inventory.domain", R"("news.example.com")"},
      {"site.ref", R"("https://search.example.org/?q=x")"},
      {"site.inventory.privacypolicy", "null"},
      {"site.inventory.pagecat", "[  ]"},
      {"site.inventory.ext", Binary("")},
      {"site.inventory.publisher.ext", Binary("eyJwIjoxfQ==")},  // {"p":1}
      {"site.inventory.content.context", Int(3)},
      {"site.inventory.content.len", Long(5000000000)},
      {"site.inventory.content.producer", "null"},
      {"user.yob", Int(1984)},
      {"user.geo.country", R"("DEU")"},
      {"user.data.0.segment.0.value", R"("1")"},
      {"deal.deal0.0.auctiontype", Int(1)},
      {"deal.deal0.1.auctiontype", Int(2)},  // the 2.5 default
      {"deal.deal0.0.bidfloor", Double("2.5")},
      {"deal.deal0.1.bidfloor", Double("3.0")},
      {"deal.deal0.0.wseat", R"([ "seat-1", "seat-2" ])"},
      {"deal.deal0.0.wadvdomain", "[  ]"},
      {"deal.deal0.0.ext", Binary("eyJrIjoidiJ9")},  // {"k":"v"}
      {"deal.deal2", "[  ]"},
      {"pmp.pmp0", Int(1)},
      {"pmp.pmp2", Int(0)},
  };
  for (const auto& c : cases) ExpectValue(c);
  ExpectData();
}

TEST_F(RecordTest, AbsentPartsOfA25Request) {
  struct Case {
    const char* json;
    std::string path;
    std::string value;
  };
  const Case cases[] = {
      {R"({"id":"r","imp":[{"id":"1"}]})", "device", "null"},
      {R"({"id":"r","imp":[{"id":"1"}]})", "geo", "null"},
      {R"({"id":"r","imp":[{"id":"1"}],"device":{"ua":"x"}})", "geo", "null"},
      {R"({"id":"r","imp":[{"id":"1"}],"device":{"ua":"x"}})", "device.ua", R"("x")"},
      {R"({"id":"r","imp":[{"id":"1"}]})", "site", "null"},
      {R"({"id":"r","imp":[{"id":"1"}]})", "user", "null"},
      {R"({"id":"r","imp":[{"id":"1"}]})", "cur", R"("")"},
      {R"({"id":"r","imp":[{"id":"1"}]})", "deal", "{  }"},
      {R"({"id":"r","imp":[{"id":"1"}]})", "pmp", "{  }"},
      {R"({"id":"r","imp":[{"id":"1"},{"id":"2"},{"id":"3","pmp":{"deals":[{"id":"d"}]}}]})", "deal",
       R"({ "deal2" : [ { "id" : "d", "bidfloor" : { "$numberDouble" : "0.0" }, "bidfloorcurrency" : "", )"
       R"("wseat" : [  ], "wadvdomain" : [  ], "auctiontype" : { "$numberInt" : "2" }, )"
       R"("ext" : { "$binary" : { "base64" : "", "subType" : "00" } }, "seats" : [  ], )"
       R"("type" : { "$numberInt" : "0" } } ] })"},
      {R"({"id":"r","imp":[{"id":"1"},{"id":"2"},{"id":"3","pmp":{"deals":[{"id":"d"}]}}]})", "pmp",
       R"({ "pmp2" : { "$numberInt" : "0" } })"},
  };
  for (const Case& c : cases) {
    Build<Version25>(c.json);
    EXPECT_EQ(CanonicalAt(&doc_, c.path), c.value) << c.json << " " << c.path;
  }
}

TEST_F(RecordTest, KeysInStoredOrder30) {
  Build<Version30>(qvmongo_testing::ReadTestData(Version30::kRichRequest));
  // The 3.0 device is the 2.5 list with "type" in front.
  Keys device = kDeviceKeys25;
  device.insert(device.begin(), "type");
  const std::pair<std::string, Keys> cases[] = {
      {"", kRequestKeys},
      {"geo", kGeoKeys},
      {"device", device},
      {"site", {"id", "name", "cat", "pagecat", "seccat", "domain", "mobile", "amp", "page", "refpage", "pub", "ext"}},
      {"site.pub", kPublisherKeys},
      {"user", kUserKeys},
      {"deal.deal0.0", {"id", "flr", "flrcur", "at", "wseat", "wadomain", "ext"}},
      {"deal", {"deal0", "deal1"}},  // every item, with deals or without
      {"pmp", {"pmp0", "pmp1"}},
  };
  for (const auto& c : cases) ExpectKeys(c);
}

TEST_F(RecordTest, ValuesKeepTheirStoredTypes30) {
  Build<Version30>(qvmongo_testing::ReadTestData(Version30::kRichRequest));
  const std::pair<std::string, std::string> cases[] = {
      {"requestId", R"("req-30-rich")"},
      {"bidderid", Int(7)},
      {"cur", R"("USD")"},
      {"geo.lat", Double("48.5")},
      {"geo.lastfix", Long(5000000000)},
      {"geo.ext", Binary("eyJnIjozfQ==")},  // {"g":3}
      {"device.type", Int(4)},
      {"device.devicetype", Int(4)},
      {"device.pxratio", Double("1.5")},
      {"device.ext", Binary("eyJkIjozfQ==")},  // {"d":3}
      {"site.domain", R"("site.example.com")"},
      {"site.refpage", R"("https://ref.example.org/")"},
      {"site.seccat", R"([ "IAB1-1" ])"},
      {"site.pagecat", "[  ]"},
      {"site.pub.ext", Binary("eyJwIjozfQ==")},  // {"p":3}
      {"user.yob", Int(1990)},
      {"user.data.0.segment.0.id", R"("s")"},
      {"user.ext", Binary("")},
      {"deal.deal0.0.at", Long(3)},  // declared 64-bit
      {"deal.deal0.1.at", Long(0)},  // no default in 3.0
      {"deal.deal0.0.flr", Double("2.5")},
      {"deal.deal0.1.flr", Double("0.0")},
      {"deal.deal0.0.ext", Binary("eyJkIjoxfQ==")},  // {"d":1}
      {"deal.deal1", "[  ]"},
      {"pmp.pmp0", Int(1)},
      {"pmp.pmp1", Int(0)},
  };
  for (const auto& c : cases) ExpectValue(c);
  ExpectData();
}

TEST_F(RecordTest, AbsentPartsOfA30Request) {
  struct Case {
    const char* json;
    std::string path;
    std::string value;
  };
  // 3.0 requests use "item" and put the device under "context". Unlike 2.5, every item gets a deal
  // key (an empty array) and a pmp key (0) even without deals, and a request with no items gets an
  // empty deal document.
  const Case cases[] = {
      {R"({"id":"r","item":[{"id":"1"}]})", "device", "null"},
      {R"({"id":"r","item":[{"id":"1"}]})", "geo", "null"},
      {R"({"id":"r","item":[{"id":"1"}],"context":{"device":{"ua":"x"}}})", "geo", "null"},
      {R"({"id":"r","item":[{"id":"1"}]})", "site", "null"},
      {R"({"id":"r","item":[{"id":"1"}]})", "user", "null"},
      {R"({"id":"r","item":[{"id":"1"}]})", "cur", R"("")"},
      {R"({"id":"r","item":[{"id":"1"},{"id":"2"}]})", "deal", R"({ "deal0" : [  ], "deal1" : [  ] })"},
      {R"({"id":"r","item":[{"id":"1"},{"id":"2"}]})", "pmp",
       R"({ "pmp0" : { "$numberInt" : "0" }, "pmp1" : { "$numberInt" : "0" } })"},
      {R"({"id":"r"})", "deal", "{  }"},
  };
  for (const Case& c : cases) {
    Build<Version30>(c.json);
    EXPECT_EQ(CanonicalAt(&doc_, c.path), c.value) << c.json << " " << c.path;
  }
}

// The bytes of the request and response records of a rich request, a wide one (12 impressions or items: "deal10"
// sorts before "deal2") and a bare one in both versions, as testdata/stored_records.hex holds them: the stored
// documents keep their field order and value types byte for byte.
class GoldenRecordTest : public ::testing::Test {
 protected:
  // Reads the golden file as whitespace-separated pairs of record name and hex bytes; a repeated
  // name keeps its last value.
  GoldenRecordTest() {
    std::istringstream lines(qvmongo_testing::ReadTestData("stored_records.hex"));
    std::string name, hex;
    while (lines >> name >> hex) golden_[name] = hex;
  }

  // Turns a 24-digit hex text into an object id, so the golden bytes see the same _id on every
  // run.
  static qvmongo::ObjectId Id(const char* hex) {
    bson_oid_t oid;
    bson_oid_init_from_string(&oid, hex);
    return qvmongo::ObjectId(oid);
  }

  // Lowercase hex, two digits per byte with the high nibble first, over doc->len bytes: the whole
  // document, including its length prefix and its closing zero.
  static std::string Hex(const bson_t* doc) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    const uint8_t* bytes = bson_get_data(doc);
    for (uint32_t i = 0; i < doc->len; ++i) {
      hex += kDigits[bytes[i] >> 4];
      hex += kDigits[bytes[i] & 0xf];
    }
    return hex;
  }

  void ExpectGolden(const std::string& name, const bson_t* doc) {
    // A name missing from the file fails at once; a match returns without decoding anything.
    ASSERT_TRUE(golden_.count(name)) << name;
    if (Hex(doc) == golden_[name]) return;
    std::string bytes;
    // On a mismatch the golden hex is decoded back to bytes so both documents can be shown as
    // canonical JSON, which tells which field differs. The byte comparison alone decides the
    // outcome.
    for (size_t i = 0; i + 1 < golden_[name].size(); i += 2) {
      bytes += static_cast<char>(std::stoi(golden_[name].substr(i, 2), nullptr, 16));
    }
    bson_t expected;
    // bson_init_static reads the bytes in place, so `bytes` must outlive `expected`, which it does
    // within this scope; golden bytes whose length header is inconsistent fail here.
    ASSERT_TRUE(bson_init_static(&expected, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    ADD_FAILURE() << name << "\nbuilt:  " << bson_inspect::Canonical(doc)
                  << "\ngolden: " << bson_inspect::Canonical(&expected);
  }

  template <typename Version>
  void Check(const std::string& name, const typename Version::Request& request) {
    qvmongo::KeptRequest kept;
    // A fixed id and datetime make the built bytes the same on every run.
    kept.ID = Id("5f0c1d2e3f405162738495a6");
    kept.Datetime = "2021-03-09 07:15:00";
    const bson_t* built = Version::Build(request, 7, kept);
    ASSERT_NE(built, nullptr) << name;
    ExpectGolden(name + ".request", built);

    // The bid id is the version's tag, then the response id's hex, then "_" and a stamp.
    const std::string bid_id = std::string(Version::kTag) + "5f0c1d2e3f405162738495a7_20210309";
    const typename Version::Response response(Id("5f0c1d2e3f405162738495a7"), bid_id, R"({"cur":"USD","id":"x"})", 7,
                                              42, "2021-03-09 07:15:01", kept);
    bson_t doc = BSON_INITIALIZER;
    // The response goes into a fresh local document, which is freed after its check.
    EXPECT_TRUE(qvmongo::AppendBsonFields(&doc, response));
    ExpectGolden(name + ".response", &doc);
    bson_destroy(&doc);
  }

  std::map<std::string, std::string> golden_;
};

TEST_F(GoldenRecordTest, BothVersionsKeepTheirStoredBytes) {
  auto request25 = qvmongo_testing::RichRequest<Version25>();
  Check<Version25>("rich25", request25);
  while (request25.Imp.size() < 12) request25.Imp.push_back(request25.Imp[0]);
  Check<Version25>("wide25", request25);
  // The bare request, an id and one impression, checks the null and empty forms of the stored
  // bytes.
  Check<Version25>("bare25", qvmongo_testing::DecodeRequest<Version25>(R"({"id":"r","imp":[{"id":"1"}]})"));

  auto request30 = qvmongo_testing::RichRequest<Version30>();
  Check<Version30>("rich30", request30);
  while (request30.Item.size() < 12) request30.Item.push_back(request30.Item[0]);
  Check<Version30>("wide30", request30);
  Check<Version30>("bare30", qvmongo_testing::DecodeRequest<Version30>(R"({"id":"r","item":[{"id":"1"}]})"));
}

// Keys by position come in the order a sorted map of their texts gives.
TEST(PositionOrder, FollowsTheTextsOfThePositions) {
  // The counts sit at each change in the number of digits (9/10/11, 99/100/101) plus 0, which
  // visits nothing. For example, 12 visits 0, 1, 10, 11, 2, 3, …, 9.
  for (size_t count : {0, 1, 2, 9, 10, 11, 12, 99, 100, 101, 250, 1000, 1234}) {
    std::vector<std::string> expected;
    for (size_t i = 0; i < count; ++i) expected.push_back(std::to_string(i));
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> visited;
    // Each position is turned into text as it is visited, so any visit order that differs from a
    // sort of the texts shows up as a mismatch.
    qvmongo::ForEachPositionInTextOrder(count, [&](size_t position) { visited.push_back(std::to_string(position)); });
    EXPECT_EQ(visited, expected) << count;
  }
}

}  // namespace
