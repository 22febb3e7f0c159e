// What the end-to-end bid tests look up beside the answers: the demo data loaded into the local MariaDB, the bid
// id of an answer, and the request and response records in the local MongoDB. Each process that calls them
// must have loaded the store settings (store_testing.h); LoadDemo points this process's MongoDB calls at the
// local server.
#pragma once

#include <bson/bson.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "qvmongo/connection.h"
#include "qvmongo/stamp.h"
#include "support/demo_data.h"
#include "support/server_process.h"
#include "support/store_testing.h"

namespace bid_records {

// Loads db/demo.sql into the local MariaDB and points this process's MongoDB calls at the local server.
inline void LoadDemo() {
  auto load = testsupport::LoadDemoData();
  ASSERT_EQ(load.exit_status, 0) << load.err;
  settings::Settings config;
  std::string why;
  ASSERT_TRUE(store_testing::LoadStoreSettings(config, why)) << why;
  qvmongo::Initialize(config.mongo);
}

// The bid id of an answer ("25" or "30" + 24 hex digits of the object id + "_" + stamp); empty when none.
inline std::string BidIdOf(const std::string& body) {
  const std::string key = "\"bidid\":\"";
  size_t at = body.find(key);
  if (at == std::string::npos) return "";
  at += key.size();
  return body.substr(at, body.find('"', at) - at);
}

// The first document of `collection` that `filter` matches, as relaxed extended JSON; nullopt when none.
inline std::optional<std::string> FindDocument(const std::string& collection, const bson_t& filter) {
  qvmongo::CollectionResult opened = qvmongo::MongoCollection(collection);
  if (opened.err) return std::nullopt;
  mongoc_cursor_t* cursor = mongoc_collection_find_with_opts(opened.collection.get(), &filter, nullptr, nullptr);
  const bson_t* doc = nullptr;
  std::optional<std::string> found;
  if (mongoc_cursor_next(cursor, &doc)) {
    char* json = bson_as_relaxed_extended_json(doc, nullptr);
    found = json;
    bson_free(json);
  }
  mongoc_cursor_destroy(cursor);
  return found;
}

// The document with the object id `hex` in `collection`.
inline std::optional<std::string> FindById(const std::string& collection, const std::string& hex) {
  bson_oid_t oid;
  bson_oid_init_from_string(&oid, hex.c_str());
  bson_t filter = BSON_INITIALIZER;
  BSON_APPEND_OID(&filter, "_id", &oid);
  std::optional<std::string> found = FindDocument(collection, filter);
  bson_destroy(&filter);
  return found;
}

inline bool StoredInMongo(const std::string& collection, const std::string& hex) {
  return FindById(collection, hex).has_value();
}

// The response record of `bid_id`, waiting up to five seconds for it: it is stored after the answer.
inline std::optional<std::string> ResponseRecord(const std::string& bid_id) {
  if (bid_id.size() < 28) return std::nullopt;
  const std::string objid = bid_id.substr(2, 24), stamp = bid_id.substr(27);
  for (int i = 0; i < 100; ++i) {
    if (auto found = FindById("qvresponse_" + stamp, objid)) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

inline bool ResponseStored(const std::string& bid_id) { return ResponseRecord(bid_id).has_value(); }

// Whether a request record of the request id `request_id` stands in the collection of this quarter hour or the
// one before (a test may run across a quarter-hour boundary).
inline bool RequestRecorded(const std::string& request_id) {
  const auto now = std::chrono::system_clock::now();
  bson_t filter = BSON_INITIALIZER;
  BSON_APPEND_UTF8(&filter, "requestId", request_id.c_str());
  bool found = false;
  for (auto when : {now, now - std::chrono::minutes(15)}) {
    found = found || FindDocument("qvrequest_" + qvmongo::tableSuffix(qvmongo::LocalTime(when)), filter);
  }
  bson_destroy(&filter);
  return found;
}

}  // namespace bid_records
