// The MongoDB test server's own behaviour that long local runs depend on: the driver's awaitable hello is held
// for its wait time, and quarter-hour collections are dropped once unused or when the heap passes its limit.
#include <gtest/gtest.h>
#include <mongoc/mongoc.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "support/mongo_test_server.h"

namespace {

using testsupport::MongoTestServer;
using namespace std::chrono_literals;

constexpr const char* kDatabase = "Tavelund_DSP";

// One logged-in client of a test server.
class Client {
 public:
  explicit Client(const std::string& uri) : client_(mongoc_client_new(uri.c_str())) {
    mongoc_client_set_error_api(client_, MONGOC_ERROR_API_VERSION_2);
  }
  ~Client() { mongoc_client_destroy(client_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool Insert(const std::string& collection) {
    mongoc_collection_t* c = mongoc_client_get_collection(client_, kDatabase, collection.c_str());
    bson_t doc = BSON_INITIALIZER;
    BSON_APPEND_UTF8(&doc, "bidid", "b1");
    bson_error_t error;
    bool ok = mongoc_collection_insert_one(c, &doc, nullptr, nullptr, &error);
    bson_destroy(&doc);
    mongoc_collection_destroy(c);
    return ok;
  }

  std::set<std::string> Collections() {
    std::set<std::string> names;
    mongoc_database_t* db = mongoc_client_get_database(client_, kDatabase);
    bson_error_t error;
    char** list = mongoc_database_get_collection_names_with_opts(db, nullptr, &error);
    for (char** name = list; name && *name; ++name) names.insert(*name);
    bson_strfreev(list);
    mongoc_database_destroy(db);
    return names;
  }

 private:
  mongoc_client_t* client_;
};

class MongoTestServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { mongoc_init(); }
};

TEST_F(MongoTestServerTest, HoldsTheMonitorsAwaitableHello) {
  MongoTestServer server;
  ASSERT_TRUE(server.Start()) << server.output();
  // 500 ms is the shortest heartbeat libmongoc allows; it is also the wait its awaitable hello asks for.
  mongoc_uri_t* uri = mongoc_uri_new(server.Uri("&heartbeatFrequencyMS=500").c_str());
  mongoc_client_pool_t* pool = mongoc_client_pool_new(uri);
  std::atomic<int> awaited{0};
  mongoc_apm_callbacks_t* callbacks = mongoc_apm_callbacks_new();
  mongoc_apm_set_server_heartbeat_succeeded_cb(callbacks, [](const mongoc_apm_server_heartbeat_succeeded_t* event) {
    if (mongoc_apm_server_heartbeat_succeeded_get_awaited(event)) {
      ++*static_cast<std::atomic<int>*>(mongoc_apm_server_heartbeat_succeeded_get_context(event));
    }
  });
  mongoc_client_pool_set_apm_callbacks(pool, callbacks, &awaited);

  mongoc_client_t* client = mongoc_client_pool_pop(pool);  // starts the pool's monitor
  bson_t ping = BSON_INITIALIZER;
  BSON_APPEND_INT32(&ping, "ping", 1);
  bson_error_t error;
  EXPECT_TRUE(mongoc_client_command_simple(client, kDatabase, &ping, nullptr, nullptr, &error)) << error.message;
  bson_destroy(&ping);
  mongoc_client_pool_push(pool, client);
  std::this_thread::sleep_for(3s);
  int seen = awaited.load();
  mongoc_client_pool_destroy(pool);
  mongoc_apm_callbacks_destroy(callbacks);
  mongoc_uri_destroy(uri);

  // Held for 500 ms each, about six fit in three seconds; answered at once, the monitor loops thousands of
  // times. At least one shows the monitor did use the awaitable form.
  EXPECT_GE(seen, 1);
  EXPECT_LE(seen, 10);
}

TEST_F(MongoTestServerTest, DropsQuarterHourCollectionsLeftUnused) {
  MongoTestServer server(MongoTestServer::Env{{"QV_MONGO_KEEP_SECONDS", "2"}});
  ASSERT_TRUE(server.Start()) << server.output();
  Client client(server.Uri());
  const std::set<std::string> unused = {"qvrequest_202612141730", "qvwinnotice_20213970", "qvlossnotice_202612141745"};
  // Other names, whatever they look like, stay; so does a quarter-hour collection still in use.
  const std::set<std::string> kept = {"qvresponse_202612141730", "rv_settings", "qvrequest_latest",
                                      "xqvrequest_202612141730"};
  for (const auto& name : unused) ASSERT_TRUE(client.Insert(name)) << name;
  for (const auto& name : kept) ASSERT_TRUE(client.Insert(name)) << name;

  for (int i = 0; i < 25; ++i) {
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(client.Insert("qvresponse_202612141730"));
  }

  std::set<std::string> names = client.Collections();
  for (const auto& name : unused) EXPECT_EQ(names.count(name), 0u) << name;
  for (const auto& name : kept) EXPECT_EQ(names.count(name), 1u) << name;
  EXPECT_NE(server.output().find("dropped Tavelund_DSP.qvrequest_202612141730 (1 documents), unused for"),
            std::string::npos)
      << server.output();
}

TEST_F(MongoTestServerTest, HeapOverItsLimitDropsQuarterHourCollectionsOnly) {
  // Below what the server needs for itself: every check finds the heap over the limit.
  MongoTestServer server(MongoTestServer::Env{{"QV_MONGO_MAX_HEAP_MB", "1"}});
  ASSERT_TRUE(server.Start()) << server.output();
  Client client(server.Uri());
  ASSERT_TRUE(client.Insert("rv_settings"));
  std::this_thread::sleep_for(1100ms);  // the heap is looked at no more than once a second
  ASSERT_TRUE(client.Insert("qvrequest_202612141730"));

  std::set<std::string> names;
  for (int i = 0; i < 40; ++i) {
    names = client.Collections();
    if (names.count("qvrequest_202612141730") == 0) break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(names.count("qvrequest_202612141730"), 0u);
  EXPECT_EQ(names.count("rv_settings"), 1u);
  EXPECT_NE(server.output().find("over the 1 MB limit"), std::string::npos) << server.output();
}

TEST_F(MongoTestServerTest, RefusesABadRetentionSetting) {
  for (const char* bad : {"0", "-5", "four"}) {
    MongoTestServer server(MongoTestServer::Env{{"QV_MONGO_KEEP_SECONDS", bad}});
    EXPECT_FALSE(server.Start()) << bad;
    EXPECT_NE(server.output().find("QV_MONGO_KEEP_SECONDS must be a positive number"), std::string::npos)
        << server.output();
  }
}

}  // namespace
