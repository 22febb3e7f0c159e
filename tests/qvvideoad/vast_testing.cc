/*
 * Builds one Redis client on first use, aimed at a closed local port, for VAST tests whose lookups
 * are already filled.
 */
#include "qvvideoad/vast_testing.h"

#include "settings/settings.h"
#include "support/store_testing.h"

namespace vast_testing {

const qvredis::RedisClient& UnusedRedis() {
  static const qvredis::RedisClient& client = []() -> const qvredis::RedisClient& {
    settings::RedisSettings nowhere;
    nowhere.address = "127.0.0.1:" + std::to_string(store_testing::ClosedPort());
    return qvredis::Initialize(nowhere);
  }();
  return client;
}

}  // namespace vast_testing
