// Set-up shared by the Redis tests: the client pointed at the Redis of scripts/services.sh, keys of their own,
// and the cache records they store.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "json/fields.h"
#include "qvredis/redis_client.h"
#include "settings/settings.h"
#include "support/store_testing.h"

namespace qvredis_testing {

// A cache record as the pipeline keeps one: member names as JSON keys.
struct SyncRecord {
  int64_t Adid = 0;
  int64_t Campaignid = 0;

  QV_RECORD_FIELDS(SyncRecord, QV_FIELD(Adid, "Adid", qvjson::kAlways), QV_FIELD(Campaignid, "Campaignid", qvjson::kAlways))
};

class RedisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!store_testing::LoadStoreSettings(settings_, why)) GTEST_SKIP() << why;
    cache_ = &qvredis::Initialize(settings_.redis);
  }

  // Tests run side by side in processes of their own: every key names its process and test.
  std::string Key(std::string_view suffix) const {
    return "qvtest:" + std::to_string(getpid()) + ":" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ":" + std::string(suffix);
  }

  // Points the shared client at a port where nothing listens.
  void UseUnreachableRedis() {
    settings::RedisSettings unreachable = settings_.redis;
    unreachable.address = "127.0.0.1:" + std::to_string(store_testing::ClosedPort());
    qvredis::Initialize(unreachable);
  }

  settings::Settings settings_;
  qvredis::RedisClient* cache_ = nullptr;
};

}  // namespace qvredis_testing
