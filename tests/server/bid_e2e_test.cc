// POST /dsp_request through the built server against the local stores: answers over both protocols, the
// no-account answer, a store that is down, and a refused version header.
#include <bson/bson.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "qvdb/qvdb.h"
#include "qvextrafunc/random.h"
#include "qvmongo/connection.h"
#include "support/holding_proxy.h"
#include "support/server_process.h"
#include "support/store_testing.h"

namespace {

using testsupport::ServerProcess;

class BidE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings::Settings config;
    std::string why;
    if (!store_testing::LoadStoreSettings(config, why)) GTEST_SKIP() << why;
    qvdb::Initialize(config.mysql);
    exchange_ = "e2e-" + qvextrafunc::RandToken(4);
    ASSERT_FALSE(
        static_cast<bool>(qvdb::DbQuery("INSERT INTO rv_qv_dsp (dsp_portal_name, auth_key, status, web_response_type) "
                                        "VALUES (?, ?, 1, 'xml')",
                                        exchange_, "key-1")
                              .err));
  }

  std::string Target(const std::string& key) const { return "/dsp_request?dsp=" + exchange_ + "&secret_key=" + key; }

  std::string exchange_;
};

const std::string kRequest = R"({"id":"r1","imp":[{"id":"1","banner":{"w":300,"h":250}}],"site":{"domain":"a.com"}})";

TEST_F(BidE2eTest, AnswersOverBothProtocols) {
  ServerProcess server;
  ASSERT_TRUE(server.Start()) << server.stderr_text();
  for (const char* protocol : {"--http1.1", "--http2"}) {
    auto bid = server.Curl(protocol, "POST", Target("key-1"), {"--data-binary", kRequest});
    EXPECT_EQ(bid.status, 200) << protocol;
    EXPECT_EQ(bid.headers["content-type"], "application/json");
    EXPECT_EQ(bid.body.rfind("{\"bidid\":\"25", 0), 0u) << bid.body;
    EXPECT_NE(bid.body.find("\"cur\":\"USD\""), std::string::npos);
    EXPECT_EQ(bid.body.back(), '\n');

    auto unknown = server.Curl(protocol, "POST", Target("wrong"), {"--data-binary", kRequest});
    EXPECT_EQ(unknown.status, 200);
    EXPECT_NE(unknown.body.find("\"nbr\":8,\"seatbid\":null}"), std::string::npos) << unknown.body;

    auto version =
        server.Curl(protocol, "POST", Target("key-1"), {"-H", "x-openrtb-version: 2.6", "--data-binary", kRequest});
    EXPECT_EQ(version.status, 400);
    EXPECT_EQ(version.body, "{\"nbr\":2}\n");

    auto invalid = server.Curl(protocol, "POST", Target("key-1"), {"--data-binary", R"({"id":"r1","imp":[]})"});
    EXPECT_EQ(invalid.status, 200);
    EXPECT_EQ(invalid.body, "{\"nbr\":2}\n");
  }
  EXPECT_NE(server.log_text().find("Request Inserted"), std::string::npos);
}

TEST_F(BidE2eTest, UnreachableEventStoreAnswersNbr1) {
  ServerProcess server({{"QV_MONGO_HOST", "127.0.0.1:" + std::to_string(store_testing::ClosedPort())}});
  ASSERT_TRUE(server.Start()) << server.stderr_text();
  auto r = server.Curl("--http2", "POST", Target("key-1"), {"--data-binary", kRequest});
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "{\"nbr\":1}\n");
  EXPECT_NE(server.log_text().find("Request not inserted in Mongodb"), std::string::npos);
}

// Whether the document with the object id `hex` stands in `collection`.
bool StoredInMongo(const std::string& collection, const std::string& hex) {
  qvmongo::CollectionResult opened = qvmongo::MongoCollection(collection);
  if (opened.err) return false;
  bson_oid_t oid;
  bson_oid_init_from_string(&oid, hex.c_str());
  bson_t filter = BSON_INITIALIZER;
  BSON_APPEND_OID(&filter, "_id", &oid);
  mongoc_cursor_t* cursor = mongoc_collection_find_with_opts(opened.collection.get(), &filter, nullptr, nullptr);
  const bson_t* doc = nullptr;
  bool found = mongoc_cursor_next(cursor, &doc);
  mongoc_cursor_destroy(cursor);
  bson_destroy(&filter);
  return found;
}

// Loads the demo data into the local MariaDB and points this process's MongoDB calls at the local server.
void LoadDemo() {
  const char* port = std::getenv("QV_MYSQL_PORT");
  auto load = testsupport::RunCommand(
      {"sh", "-c",
       std::string("MYSQL_PWD=\"$QV_MYSQL_PASSWORD\" mariadb --no-defaults -h 127.0.0.1 -P ") + port +
           " -u \"$QV_MYSQL_USER\" \"$QV_MYSQL_DATABASE\" < " QV_SOURCE_DIR "/db/demo.sql"});
  ASSERT_EQ(load.exit_status, 0) << load.err;
  settings::Settings config;
  std::string why;
  ASSERT_TRUE(store_testing::LoadStoreSettings(config, why)) << why;
  qvmongo::Initialize(config.mongo);
}

// The bid id of an answer: "25" + 24 hex digits of the object id + "_" + stamp; empty when there is none.
std::string BidIdOf(const std::string& body) {
  size_t at = body.find("\"bidid\":\"25");
  if (at == std::string::npos) return "";
  return body.substr(at + 9, body.find('"', at + 9) - (at + 9));
}

// Whether the response record of `bid_id` is stored, waiting up to five seconds for it.
bool ResponseStored(const std::string& bid_id) {
  if (bid_id.size() < 28) return false;
  const std::string objid = bid_id.substr(2, 24), stamp = bid_id.substr(27);
  for (int i = 0; i < 100; ++i) {
    if (StoredInMongo("qvresponse_" + stamp, objid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST_F(BidE2eTest, DemoExchangeGetsARealBidAndItsResponseIsRecorded) {
  LoadDemo();

  ServerProcess server;
  ASSERT_TRUE(server.Start()) << server.stderr_text();
  for (const char* protocol : {"--http1.1", "--http2"}) {
    auto r = server.Curl(protocol, "POST", "/dsp_request?dsp=demo-exchange&secret_key=demo-secret",
                         {"--data-binary", "@" QV_SOURCE_DIR "/db/samples/banner_request_25.json"});
    ASSERT_EQ(r.status, 200) << protocol;
    for (const char* part : {"\"impid\":\"1\"", "\"adid\":\"121\"", "\"cid\":\"111\"", "\"crid\":\"121\"",
                             "\"seat\":\"Alpine_Outfitters_101\"", "\"h\":250,\"w\":300", "imageAd", "/billing_notice?",
                             "\\u0026sig=", "\"ext\":{\"btype\":1}"}) {
      EXPECT_NE(r.body.find(part), std::string::npos) << protocol << " " << part << "\n" << r.body;
    }
    // The response record follows the answer.
    const std::string bid_id = BidIdOf(r.body);
    EXPECT_TRUE(ResponseStored(bid_id)) << bid_id;
  }
}

// The answer goes out before its response record is stored: with every response insert held back at the
// MongoDB connection, each answer still arrives, also once the background queue is full and the work runs on
// the request's own thread; nothing of the work (record, then map line) happens until the inserts go on.
TEST_F(BidE2eTest, AnswerArrivesWhileItsResponseInsertIsHeld) {
  LoadDemo();
  testsupport::HoldingProxy proxy(std::getenv("QV_MONGO_HOST"), "qvresponse_");
  ASSERT_TRUE(proxy.ok());
  ServerProcess server(
      {{"QV_MONGO_HOST", proxy.address()}, {"QV_MONGO_TIMEOUT_MS", "30000"}, {"QV_BACKGROUND_QUEUE", "1"}});
  ASSERT_TRUE(server.Start()) << server.stderr_text();
  proxy.Hold();
  // More answers than the executor has threads and queue places together.
  const int kRequests = static_cast<int>(std::max(2u, std::thread::hardware_concurrency())) + 3;
  std::vector<std::string> bid_ids;
  for (int i = 0; i < kRequests; ++i) {
    const char* protocol = i % 2 ? "--http2" : "--http1.1";
    auto r = server.Curl(protocol, "POST", "/dsp_request?dsp=demo-exchange&secret_key=demo-secret",
                         {"--max-time", "5", "--data-binary", "@" QV_SOURCE_DIR "/db/samples/banner_request_25.json"});
    ASSERT_EQ(r.status, 200) << protocol << " request " << i;
    ASSERT_NE(r.body.find("\"adid\":\"121\""), std::string::npos) << r.body;
    bid_ids.push_back(BidIdOf(r.body));
  }
  for (int i = 0; i < 100 && proxy.held() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_GT(proxy.held(), 0);
  const std::string before = server.log_text();
  EXPECT_EQ(before.find("Response Inserted"), std::string::npos);
  EXPECT_EQ(before.find("\"bidid\":\"25"), std::string::npos) << "a map was logged before its record";

  proxy.Release();
  for (const std::string& bid_id : bid_ids) EXPECT_TRUE(ResponseStored(bid_id)) << bid_id;
  const std::string after = server.log_text();
  EXPECT_LT(after.find("Response Inserted"), after.find("\"bidid\":\"25"));
}

}  // namespace
