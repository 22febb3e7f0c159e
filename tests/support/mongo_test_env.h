// Set-up shared by the tests that record into the MongoDB test server of scripts/services.sh.
#pragma once

#include <bson/bson.h>
#include <gtest/gtest.h>

#include <string>

#include "qvmongo/connection.h"
#include "qvmongo/object_id.h"
#include "settings/settings.h"
#include "support/store_testing.h"

namespace qvmongo_testing {

class MongoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!store_testing::LoadStoreSettings(settings_, why)) GTEST_SKIP() << why;
    qvmongo::Initialize(settings_.mongo);
  }
  void TearDown() override { bson_destroy(&found_); }

  // The document `id` of `collection`, or null when there is none. Valid until the next call.
  const bson_t* Find(const std::string& collection, const qvmongo::ObjectId& id) {
    bson_reinit(&found_);
    qvmongo::CollectionResult opened = qvmongo::MongoCollection(collection);
    if (opened.err) return nullptr;
    bson_t filter = BSON_INITIALIZER;
    BSON_APPEND_OID(&filter, "_id", &id.oid());
    mongoc_cursor_t* cursor = mongoc_collection_find_with_opts(opened.collection.get(), &filter, nullptr, nullptr);
    const bson_t* doc = nullptr;
    bool found = mongoc_cursor_next(cursor, &doc);
    if (found) bson_concat(&found_, doc);
    mongoc_cursor_destroy(cursor);
    bson_destroy(&filter);
    return found ? &found_ : nullptr;
  }

  // Points the store at `host` with `password` for the rest of the test.
  void UseMongo(const std::string& host, const std::string& password) {
    settings::MongoSettings other = settings_.mongo;
    other.host = host;
    other.password = password;
    qvmongo::Initialize(other);
  }

  settings::Settings settings_;
  bson_t found_ = BSON_INITIALIZER;
};

}  // namespace qvmongo_testing
