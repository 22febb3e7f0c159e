// The MongoDB test server's own behaviour that long local runs depend on: the driver's awaitable hello is held
// for its wait time, quarter-hour collections are dropped once unused or when the heap passes its limit, and
// documents kept as the bytes they were inserted as, in memory or in a file, read back as any stored document
// would, and a repeated _id is refused however many documents a collection holds.
#include <gtest/gtest.h>
#include <mongoc/mongoc.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/mongo_test_server.h"
#include "support/store_testing.h"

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

  mongoc_collection_t* Collection(const std::string& name) {
    return mongoc_client_get_collection(client_, kDatabase, name.c_str());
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

// The server keeps an insert's documents as the bytes sent when each starts with an ObjectId _id, and decodes
// them when a command first reads them; any other shape is stored as decoded on arrival. Either way a document
// reads back as sent, filters and updates see its fields, and a second insert of an _id is refused.
TEST_F(MongoTestServerTest, InsertedDocumentsReadBackAsSent) {
  MongoTestServer server;
  ASSERT_TRUE(server.Start()) << server.output();
  Client client(server.Uri());
  mongoc_collection_t* collection = client.Collection("qvrequest_202612150500");
  bson_oid_t oid, later_oid;
  bson_oid_init(&oid, nullptr);
  bson_oid_init(&later_oid, nullptr);
  bson_t* sent[] = {
      BCON_NEW("_id", BCON_OID(&oid), "n", BCON_INT32(1), "device", "{", "ua", "Mozilla/5.0 \xc3\xa9", "geo", "{",
               "lat", BCON_DOUBLE(1.5), "}", "}", "list", "[", BCON_INT32(7), "y", "{", "z", BCON_BOOL(true), "}", "]"),
      BCON_NEW("n", BCON_INT32(2), "_id", BCON_OID(&later_oid)),  // not first: decoded on arrival
  };
  // Sent without an _id: the driver puts one first.
  bson_t* no_id = BCON_NEW("n", BCON_INT32(3));
  bson_error_t error;
  EXPECT_TRUE(mongoc_collection_insert_many(collection, const_cast<const bson_t**>(sent), 2, nullptr, nullptr, &error))
      << error.message;
  bson_t with_id;
  EXPECT_TRUE(mongoc_collection_insert_one(collection, no_id, nullptr, &with_id, &error)) << error.message;
  bson_destroy(&with_id);
  EXPECT_FALSE(mongoc_collection_insert_one(collection, sent[0], nullptr, nullptr, &error));
  EXPECT_EQ(error.code, 11000u) << error.message;

  bson_t* sort = BCON_NEW("sort", "{", "n", BCON_INT32(1), "}");
  bson_t everything = BSON_INITIALIZER;
  mongoc_cursor_t* cursor = mongoc_collection_find_with_opts(collection, &everything, sort, nullptr);
  const bson_t* got;
  size_t read = 0;
  while (mongoc_cursor_next(cursor, &got)) {
    ASSERT_LT(read, 3u);
    if (read < 2) {
      EXPECT_TRUE(bson_equal(got, sent[read])) << bson_as_relaxed_extended_json(got, nullptr);
    } else {
      bson_iter_t it;
      EXPECT_TRUE(bson_iter_init(&it, got) && bson_iter_next(&it) && BSON_ITER_HOLDS_OID(&it) &&
                  std::string(bson_iter_key(&it)) == "_id" && bson_iter_next(&it) && bson_iter_int32(&it) == 3)
          << bson_as_relaxed_extended_json(got, nullptr);
    }
    ++read;
  }
  EXPECT_FALSE(mongoc_cursor_error(cursor, &error)) << error.message;
  EXPECT_EQ(read, 3u);
  mongoc_cursor_destroy(cursor);

  bson_t* by_id = BCON_NEW("_id", BCON_OID(&oid));
  bson_t* change = BCON_NEW("$set", "{", "n", BCON_INT32(10), "}");
  EXPECT_TRUE(mongoc_collection_update_one(collection, by_id, change, nullptr, nullptr, &error)) << error.message;
  bson_t* nested = BCON_NEW("device.geo.lat", BCON_DOUBLE(1.5), "n", BCON_INT32(10));
  EXPECT_EQ(mongoc_collection_count_documents(collection, nested, nullptr, nullptr, nullptr, &error), 1)
      << error.message;

  for (bson_t* doc : {sent[0], sent[1], no_id, sort, by_id, change, nested}) bson_destroy(doc);
  mongoc_collection_destroy(collection);
}

// Stored documents go to a file per collection through a write buffer; whether a document is still in the buffer,
// already in the file or too large for the buffer, it reads back as sent, and a dropped collection takes its file
// with it. Without a place for the files the server keeps the documents in memory and behaves the same.
TEST_F(MongoTestServerTest, DocumentsReadBackWhereverTheyAreKept) {
  for (const MongoTestServer::Env& env : {MongoTestServer::Env{}, MongoTestServer::Env{{"TMPDIR", "/nonexistent"}}}) {
    SCOPED_TRACE(env.empty() ? "files" : "memory");
    MongoTestServer server(env);
    ASSERT_TRUE(server.Start()) << server.output();
    Client client(server.Uri());
    mongoc_collection_t* collection = client.Collection("qvresponse_202612150515");
    constexpr size_t kDocuments = 200;  // about 400 KB: several buffers' worth, the last one unwritten
    bson_t* sent[kDocuments];
    for (int32_t n = 0; n < static_cast<int32_t>(kDocuments); ++n) {
      bson_oid_t oid;
      bson_oid_init(&oid, nullptr);
      const std::string text(n == 150 ? 100000 : 1500, static_cast<char>('a' + n % 26));
      sent[n] = BCON_NEW("_id", BCON_OID(&oid), "n", BCON_INT32(n), "text", BCON_UTF8(text.c_str()));
    }
    bson_error_t error;
    for (size_t at = 0; at < kDocuments; at += 50) {
      ASSERT_TRUE(mongoc_collection_insert_many(collection, const_cast<const bson_t**>(&sent[at]), 50, nullptr, nullptr,
                                                &error))
          << error.message;
    }

    bson_t* sort = BCON_NEW("sort", "{", "n", BCON_INT32(1), "}");
    bson_t everything = BSON_INITIALIZER;
    mongoc_cursor_t* cursor = mongoc_collection_find_with_opts(collection, &everything, sort, nullptr);
    const bson_t* got;
    size_t read = 0;
    while (mongoc_cursor_next(cursor, &got) && read < kDocuments) {
      EXPECT_TRUE(bson_equal(got, sent[read])) << "document " << read;
      ++read;
    }
    EXPECT_FALSE(mongoc_cursor_error(cursor, &error)) << error.message;
    EXPECT_EQ(read, kDocuments);
    mongoc_cursor_destroy(cursor);

    EXPECT_TRUE(mongoc_collection_drop(collection, &error)) << error.message;
    EXPECT_EQ(mongoc_collection_count_documents(collection, &everything, nullptr, nullptr, nullptr, &error), 0);
    EXPECT_TRUE(mongoc_collection_insert_one(collection, sent[7], nullptr, nullptr, &error)) << error.message;
    bson_t* seventh = BCON_NEW("n", BCON_INT32(7));
    cursor = mongoc_collection_find_with_opts(collection, seventh, nullptr, nullptr);
    ASSERT_TRUE(mongoc_cursor_next(cursor, &got)) << server.output();
    EXPECT_TRUE(bson_equal(got, sent[7]));
    mongoc_cursor_destroy(cursor);
    EXPECT_EQ(server.output().find("keeping documents in memory") != std::string::npos, !env.empty())
        << server.output();

    for (bson_t* doc : sent) bson_destroy(doc);
    bson_destroy(sort);
    bson_destroy(seventh);
    mongoc_collection_destroy(collection);
  }
}

// However many documents a collection holds unread, an _id already in it is refused and only that one: the
// first and last of the first thousand, of a later thousand and of the newest, each sent again amid new ones.
TEST_F(MongoTestServerTest, EveryRepeatedIdAmongThousandsIsRefused) {
  for (const MongoTestServer::Env& env : {MongoTestServer::Env{}, MongoTestServer::Env{{"TMPDIR", "/nonexistent"}}}) {
    SCOPED_TRACE(env.empty() ? "files" : "memory");
    MongoTestServer server(env);
    ASSERT_TRUE(server.Start()) << server.output();
    Client client(server.Uri());
    mongoc_collection_t* collection = client.Collection("qvrequest_202612150530");
    constexpr int32_t kStored = 5000;
    std::vector<bson_oid_t> ids(kStored + 3);
    for (bson_oid_t& id : ids) bson_oid_init(&id, nullptr);
    const auto insert = [&](const std::vector<int32_t>& which, bson_t* reply) {
      bson_t* docs[500];  // bson_t's alignment keeps it out of a std::vector
      size_t count = 0;
      for (int32_t n : which) docs[count++] = BCON_NEW("_id", BCON_OID(&ids[n]), "n", BCON_INT32(n));
      bson_t* unordered = BCON_NEW("ordered", BCON_BOOL(false));
      bson_error_t error;
      const bool ok =
          mongoc_collection_insert_many(collection, const_cast<const bson_t**>(docs), count, unordered, reply, &error);
      for (size_t i = 0; i < count; ++i) bson_destroy(docs[i]);
      bson_destroy(unordered);
      return ok;
    };
    for (int32_t at = 0; at < kStored; at += 500) {
      std::vector<int32_t> batch(500);
      for (int32_t i = 0; i < 500; ++i) batch[i] = at + i;
      bson_t reply;
      ASSERT_TRUE(insert(batch, &reply));
      bson_destroy(&reply);
    }

    bson_t reply;
    EXPECT_FALSE(insert({0, kStored, 999, 3000, kStored + 1, 3999, kStored - 1, kStored + 2}, &reply));
    bson_iter_t it;
    ASSERT_TRUE(bson_iter_init_find(&it, &reply, "insertedCount")) << bson_as_relaxed_extended_json(&reply, nullptr);
    EXPECT_EQ(bson_iter_as_int64(&it), 3) << bson_as_relaxed_extended_json(&reply, nullptr);
    std::vector<int32_t> refused;  // positions in the batch
    bson_iter_t errors, error;
    ASSERT_TRUE(bson_iter_init_find(&errors, &reply, "writeErrors") && bson_iter_recurse(&errors, &error));
    while (bson_iter_next(&error)) {
      bson_iter_t field;
      ASSERT_TRUE(bson_iter_recurse(&error, &field) && bson_iter_find(&field, "index"));
      refused.push_back(bson_iter_int32(&field));
      ASSERT_TRUE(bson_iter_recurse(&error, &field) && bson_iter_find(&field, "code"));
      EXPECT_EQ(bson_iter_int32(&field), 11000);
    }
    EXPECT_EQ(refused, (std::vector<int32_t>{0, 2, 3, 5, 6}));
    bson_destroy(&reply);

    bson_t everything = BSON_INITIALIZER;
    bson_error_t count_error;
    EXPECT_EQ(mongoc_collection_count_documents(collection, &everything, nullptr, nullptr, nullptr, &count_error),
              kStored + 3)
        << count_error.message;
    mongoc_collection_destroy(collection);
  }
}

// An OP_MSG "ping" with request id `id`: a command any client may send before logging in.
std::string PingMessage(int32_t id) {
  bson_t* body = BCON_NEW("ping", BCON_INT32(1), "$db", "admin");
  std::string message(16, '\0');
  message += std::string(4, '\0');  // flag bits
  message += '\0';                  // section kind 0: the command document
  message.append(reinterpret_cast<const char*>(bson_get_data(body)), body->len);
  bson_destroy(body);
  const int32_t header[4] = {static_cast<int32_t>(message.size()), id, 0, 2013};
  std::memcpy(message.data(), header, sizeof header);
  return message;
}

TEST_F(MongoTestServerTest, AnswersMessagesHoweverTheirBytesAreSplitAcrossReads) {
  MongoTestServer server;
  ASSERT_TRUE(server.Start()) << server.output();
  const std::string host = server.host();
  const int fd = store_testing::ConnectToLoopback(std::stoi(host.substr(host.find(':') + 1)));
  ASSERT_GE(fd, 0);

  // The first message comes in pieces: two bytes (its length not yet whole), then ten, then the rest together
  // with the whole of the second message and the first bytes of the third, whose rest follows alone.
  const std::string first = PingMessage(1), second = PingMessage(2), third = PingMessage(3);
  const std::vector<std::string> writes = {first.substr(0, 2), first.substr(2, 10),
                                           first.substr(12) + second + third.substr(0, 7), third.substr(7)};
  for (const std::string& bytes : writes) {
    ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    std::this_thread::sleep_for(30ms);  // each write a read of its own
  }

  timeval timeout{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string replies;
  std::vector<int32_t> answered;  // the request id each reply answers, in order
  char chunk[4096];
  while (answered.size() < 3) {
    const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) break;
    replies.append(chunk, static_cast<size_t>(got));
    int32_t length = 0;
    while (replies.size() >= 16 && (std::memcpy(&length, replies.data(), 4), replies.size() >= size_t(length))) {
      int32_t response_to = 0;
      std::memcpy(&response_to, replies.data() + 8, 4);
      answered.push_back(response_to);
      replies.erase(0, static_cast<size_t>(length));
    }
  }
  close(fd);
  EXPECT_EQ(answered, (std::vector<int32_t>{1, 2, 3})) << server.output();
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
