// Reading aggregation results into roll-up groups: numbers of any width, missing and mistyped keys.
#include <bson/bson.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "qvmongo/bson_read.h"
#include "qvmongo/rollup_groups.h"

namespace qvmongo {
namespace {

// A group document: _id {<key>: <value>} and the counts given.
struct Doc {
  Doc() {
    bson_init(&doc);
    BSON_APPEND_DOCUMENT_BEGIN(&doc, "_id", &id);
  }
  ~Doc() { bson_destroy(&doc); }
  bson_t* Finish() {
    bson_append_document_end(&doc, &id);
    return &doc;
  }
  bson_t doc;
  bson_t id;
};

TEST(RollUpGroupsTest, KeysOfEveryWidthAndKind) {
  Doc d;
  BSON_APPEND_INT32(&d.id, "bidderid", 7);
  BSON_APPEND_INT64(&d.id, "ad_id", 123456);
  BSON_APPEND_DOUBLE(&d.id, "user_age", 1990.0);  // a test server stores whole doubles as int32, and
  BSON_APPEND_DOUBLE(&d.id, "device_type", 4.7);  // a real one may hand back doubles
  BSON_APPEND_UTF8(&d.id, "country", "DEU");
  BSON_APPEND_INT32(&d.id, "domain", 5);  // mistyped: stays empty
  BSON_APPEND_NULL(&d.id, "os");          // null: stays empty
  BSON_APPEND_UTF8(&d.id, "user_agent", "Mozilla/5.0");
  BSON_APPEND_UTF8(&d.id, "gender", "F");
  BSON_APPEND_UTF8(&d.id, "datetime", "2021-03-09 07:00:00");  // read like the rest, never written by a job
  bson_t* doc = d.Finish();
  BSON_APPEND_INT64(doc, "response_count", int64_t{5'000'000'000});
  BSON_APPEND_INT32(doc, "winnotice_count", 3);
  BSON_APPEND_DOUBLE(doc, "testwinnotice_count", 2.0);
  BSON_APPEND_INT32(doc, "adminshare_count", 2);  // whole double stored as int32
  BSON_APPEND_DOUBLE(doc, "price_count", 1.25);
  BSON_APPEND_UTF8(doc, "clickcount", "9");  // mistyped: stays 0
  // impressioncount missing: stays 0

  ResMigration group;
  ReadBsonFields(*doc, group);
  EXPECT_EQ(group.Response.Bidderid, 7);
  EXPECT_EQ(group.Response.Ad_id, 123456);
  EXPECT_EQ(group.Response.User_age, 1990);
  EXPECT_EQ(group.Response.Device_type, 4);
  EXPECT_EQ(group.Response.Geo_country, "DEU");
  EXPECT_EQ(group.Response.Site_domain, "");
  EXPECT_EQ(group.Response.Device_os, "");
  EXPECT_EQ(group.Response.Device_user_agent, "Mozilla/5.0");
  EXPECT_EQ(group.Response.User_gender, "F");
  EXPECT_EQ(group.Response.Device_ip, "");
  EXPECT_EQ(group.Response_count, 5'000'000'000);
  EXPECT_EQ(group.Winnotice_count, 3);
  EXPECT_EQ(group.TestWinnotice_count, 2);
  EXPECT_DOUBLE_EQ(group.Adminshare_count, 2.0);
  EXPECT_DOUBLE_EQ(group.Price_count, 1.25);
  EXPECT_EQ(group.Click_count, 0);
  EXPECT_EQ(group.Impression_count, 0);
}

TEST(RollUpGroupsTest, NumbersBeyondAMembersRangeSaturate) {
  struct Case {
    const char* name;
    double value;
    int32_t expected;
  };
  const Case cases[] = {
      {"huge double", 1e12, std::numeric_limits<int32_t>::max()},
      {"negative huge double", -1e12, std::numeric_limits<int32_t>::min()},
      {"fraction", -2.9, -2},
  };
  for (const Case& c : cases) {
    Doc d;
    BSON_APPEND_DOUBLE(&d.id, "bidderid", c.value);
    BSON_APPEND_INT64(&d.id, "ad_id", int64_t{1} << 40);
    ReqMigration group;
    ReadBsonFields(*d.Finish(), group);
    EXPECT_EQ(group.Request.Bidderid, c.expected) << c.name;
    EXPECT_EQ(group.Request.Ad_id, std::numeric_limits<int32_t>::max()) << c.name;
  }
}

TEST(RollUpGroupsTest, AKeyThatIsNotADocumentLeavesTheGroupEmpty) {
  bson_t doc = BSON_INITIALIZER;
  BSON_APPEND_UTF8(&doc, "_id", "not a document");
  BSON_APPEND_INT32(&doc, "request_count", 4);
  ReqMigration group;
  ReadBsonFields(doc, group);
  EXPECT_EQ(group.Request.Bidderid, 0);
  EXPECT_EQ(group.Request_count, 4);
  bson_destroy(&doc);
}

}  // namespace
}  // namespace qvmongo
