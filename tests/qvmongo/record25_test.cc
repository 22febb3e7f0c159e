// The stored form of a recorded OpenRTB 2.5 request, built as the saver builds it, before anything is sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/decode.h"
#include "json/encode.h"
#include "qvmongo/bson_form.h"
#include "qvmongo/bson_inspect.h"
#include "qvmongo/save25.h"
#include "qvmongo/testdata.h"

namespace {

using bson_inspect::CanonicalAt;
using bson_inspect::KeysAt;
using Keys = std::vector<std::string>;

using qvmongo_testing::ReadTestData;

// These helpers build the canonical extended JSON that CanonicalAt gives, so each expectation
// names the stored BSON type as well as the value: Int(7) is an int32, Long(7) an int64.
std::string Int(int64_t value) { return R"({ "$numberInt" : ")" + std::to_string(value) + R"(" })"; }
std::string Long(int64_t value) { return R"({ "$numberLong" : ")" + std::to_string(value) + R"(" })"; }
std::string Double(const char* value) { return std::string(R"({ "$numberDouble" : ")") + value + R"(" })"; }
// Subtype 00 is generic binary; Binary("") is an empty payload, the form an empty ext takes.
std::string Binary(const char* base64) {
  return std::string(R"({ "$binary" : { "base64" : ")") + base64 + R"(", "subType" : "00" } })";
}

class Record25Test : public ::testing::Test {
 protected:
  // The document is freed once per fixture; each Build empties it with bson_reinit instead.
  ~Record25Test() override { bson_destroy(&doc_); }

  // Builds the document of the request record of `json`, as recorded for exchange 7.
  void Build(const std::string& json) {
    // A decoding failure stops the test before a record is filled from a partial request.
    ASSERT_TRUE(qvjson::Decode(json, request_).ok());
    qvmongo::SerializeRequestData25 record;
    // Fills the record for exchange 7, the value that "bidderid" holds.
    ASSERT_TRUE(qvmongo::FillRequestRecord25(request_, 7, record));
    // The test sets the id and the datetime: the id fresh each time, the datetime fixed so that
    // "datetime" can be compared.
    record.ID = qvmongo::ObjectId::New();
    record.Datetime = "2021-03-09 07:15:00";
    // Empties doc_, so a second Build in one test starts from an empty document.
    bson_reinit(&doc_);
    ASSERT_TRUE(qvmongo::AppendBsonFields(&doc_, record));
  }

  openrtb25::BidRequest request_;
  bson_t doc_ = BSON_INITIALIZER;
};

TEST_F(Record25Test, KeysInStoredOrder) {
  Build(ReadTestData("rich_request25.json"));
  // Paths are dotted; array elements are reached by position ("user.data.0"). The deal and pmp
  // keys are named by impression position.
  const std::pair<std::string, Keys> cases[] = {
      {"", {"_id", "requestId", "data", "bidderid", "cur", "geo", "device", "site", "user", "deal", "pmp",
            "datetime"}},
      {"geo", {"lat", "lon", "type", "accuracy", "lastfix", "ipservice", "country", "region", "regionfips104",
               "metro", "city", "zip", "utcoffset", "ext"}},
      {"device", {"ua", "geo", "dnt", "lmt", "ip", "ipv6", "devicetype", "make", "model", "os", "osver", "hwver",
                  "h", "w", "ppi", "pxratio", "js", "geofetch", "flashver", "language", "carrier", "mccmnc",
                  "conntype", "ifa", "idsha1", "idmd5", "pidsha1", "pidmd5", "macsha1", "macmd5", "ext"}},
      {"site", {"inventory", "amp", "page", "ref", "search", "mobile"}},
      {"site.inventory", {"id", "name", "domain", "cat", "sectioncat", "pagecat", "privacypolicy", "publisher",
                          "content", "keywords", "ext"}},
      {"site.inventory.publisher", {"id", "name", "cat", "domain", "ext"}},
      {"site.inventory.content",
       {"id", "episode", "title", "series", "season", "artist", "genre", "album", "isrc", "producer", "url", "cat",
        "prodquality", "videoquality", "context", "contentrating", "userrating", "qagmediarating", "keywords",
        "livestream", "sourcerelationship", "len", "language", "embeddable", "data", "ext"}},
      {"user", {"id", "consent", "buyerid", "buyeruid", "yob", "gender", "keywords", "customdata", "geo", "data",
                "ext"}},
      {"user.data.0", {"id", "name", "segment", "ext"}},
      {"user.data.0.segment.0", {"id", "name", "value", "ext"}},
      {"deal.deal0.0", {"id", "bidfloor", "bidfloorcurrency", "wseat", "wadvdomain", "auctiontype", "ext", "seats",
                        "type"}},
      {"deal", {"deal0", "deal2"}},  // the second impression has no pmp object
      {"pmp", {"pmp0", "pmp2"}},
  };
  for (const auto& [path, keys] : cases) EXPECT_EQ(KeysAt(&doc_, path), keys) << path;
}

TEST_F(Record25Test, ValuesKeepTheirStoredTypes) {
  Build(ReadTestData("rich_request25.json"));
  std::string data;
  // The expected "data" is the decoded request encoded again rather than the file's text, so
  // fields the model drops or reorders do not fail the check.
  ASSERT_EQ(qvjson::Encode(request_, data), qvjson::EncodeStatus::kOk);
  // lastfix and len hold 5000000000, beyond int32, and are stored as int64. Unset objects such as
  // producer are null, unset lists are empty arrays, and an unset ext is empty binary.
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
  for (const auto& [path, value] : cases) EXPECT_EQ(CanonicalAt(&doc_, path), value) << path;
  // The request as the model writes it back.
  bson_iter_t iter;
  // "data" must be a UTF-8 string; its text is compared with the re-encoded request.
  ASSERT_TRUE(bson_iter_init_find(&iter, &doc_, "data") && BSON_ITER_HOLDS_UTF8(&iter));
  EXPECT_EQ(bson_iter_utf8(&iter, nullptr), data);
}

TEST_F(Record25Test, AbsentPartsOfTheRequest) {
  struct Case {
    const char* json;
    std::string path;
    std::string value;
  };
  // With only an id and one impression, the missing objects are null, cur is an empty string, and
  // deal and pmp are empty documents. The third impression's deal has only an id and gets defaults
  // (bidfloor 0.0, auctiontype 2, empty lists, empty ext, type 0); impressions without pmp get no
  // key.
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
    // Build empties doc_ first, so each case checks a document of its own.
    Build(c.json);
    EXPECT_EQ(CanonicalAt(&doc_, c.path), c.value) << c.json << " " << c.path;
  }
}

}  // namespace
