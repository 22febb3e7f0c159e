// Shared set-up of the banner search tests: the MariaDB and Redis of scripts/services.sh, loaded with
// db/fixtures/banner_search.sql (its header names the rows and exchanges these tests rely on).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qvdb/qvdb.h"
#include "qvgetad/candidate_list.h"
#include "qvgetad_models/banner_search.h"
#include "qvredis/read_through.h"
#include "qvredis/redis_client.h"
#include "settings/settings.h"
#include "support/mysql_test_env.h"
#include "support/store_testing.h"

namespace banner_testing {

class BannerStoresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!store_testing::LoadStoreSettings(settings_, why) || !qvdb_testing::InitializeFromEnvironment(why)) {
      GTEST_SKIP() << why;
    }
    redis_ = &qvredis::Initialize(settings_.redis);
    qvgetad_models::ForgetLocalBannerLists();
  }

  const qvredis::RedisClient& redis() const { return *redis_; }

  // Makes the next search of `key` a miss: a cached empty list counts as none.
  // The lists the process keeps for a second are dropped too.
  void ForgetKey(const std::string& key) const {
    qvgetad_models::ForgetLocalBannerLists();
    ASSERT_FALSE(redis_->SetKey(key, qvgetad::AdRecords{}, qvredis::kCacheLifetime));
  }

  // Sends every later database call to a port where nothing listens, until Reconnect.
  void Disconnect() {
    settings::MysqlSettings nowhere = settings_.mysql;
    nowhere.port = static_cast<uint16_t>(store_testing::ClosedPort());
    qvdb::Initialize(nowhere);
  }
  void Reconnect() { qvdb::Initialize(settings_.mysql); }

  // Sends every later cache call to a port where nothing listens, until the next test.
  void DisconnectRedis() {
    settings::RedisSettings nowhere = settings_.redis;
    nowhere.address = "127.0.0.1:" + std::to_string(store_testing::ClosedPort());
    qvredis::Initialize(nowhere);
  }

  settings::Settings settings_;
  store_testing::LogCapture log_;

 private:
  const qvredis::RedisClient* redis_ = nullptr;
};

// The arguments of one call of the stand-in `getAd`, NULL kept apart.
struct GetAdCall {
  qvdb::NullInt64 width, height, dsp_id;
  qvdb::NullString storagetype;
  qvdb::NullInt64 is_pmp;
  bool operator==(const GetAdCall&) const = default;
};

// The calls of `getAd` for exchange `dsp_id` so far, oldest first.
std::vector<GetAdCall> GetAdCalls(int64_t dsp_id);

std::vector<int64_t> Ids(const qvgetad::CandidateList& list);

// Whether `got` is `all` with some records left out and some repeated in place (private-deal copies): the
// stage contract of a search, whose output keeps the order of its rows.
bool IsOrderedSelection(const std::vector<int64_t>& got, const std::vector<int64_t>& all);

}  // namespace banner_testing
