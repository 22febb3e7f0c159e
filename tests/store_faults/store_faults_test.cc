// Runs against the stores of scripts/services.sh (label "integration"): each store's client in front of a
// stalled server (a proxy that stops passing anything on, as a stopped process would), then after it answers
// again; the Redis GETs and the MongoDB request records, which go out in groups from a thread of their own, as
// stores of their own.
#include <gtest/gtest.h>
#include <mongoc/mongoc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "qvdb/qvdb.h"
#include "qvdb/time_limit.h"
#include "qvmongo/connection.h"
#include "qvmongo/request_writer.h"
#include "qvredis/redis_client.h"
#include "support/holding_proxy.h"
#include "support/store_testing.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kTimeLimit = 1s;
constexpr auto kPause = 300ms;

struct Store {
  const char* name;
  std::string upstream;                                 // host:port of the real server
  std::function<void(const std::string& address)> use;  // points the client at `address`
  std::function<bool()> call;                           // one call; true when the store answered
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

class StoreFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!store_testing::LoadStoreSettings(config_, why) || !std::getenv("QV_MYSQL_PORT")) GTEST_SKIP() << why;
    config_.mysql.connect_timeout = config_.mysql.io_timeout = config_.mysql.request_timeout = kTimeLimit;
    config_.redis.connect_timeout = config_.redis.io_timeout = kTimeLimit;
    config_.mongo.timeout = kTimeLimit;
    config_.mysql.backoff = config_.redis.backoff = config_.mongo.backoff = kPause;
  }
  void TearDown() override {
    // Later tests of this process get the real stores back.
    qvdb::Initialize(config_.mysql);
    qvredis::Initialize(config_.redis);
    qvmongo::Initialize(config_.mongo);
  }

  Store MySql() {
    return {"MySQL", config_.mysql.host + ":" + std::to_string(config_.mysql.port),
            [this](const std::string& address) {
              settings::MysqlSettings s = config_.mysql;
              s.port = static_cast<uint16_t>(std::stoi(address.substr(address.rfind(':') + 1)));
              qvdb::Initialize(s);
            },
            [] {
              int64_t one = 0;
              return !qvdb::DbQueryRow("SELECT ? FROM DUAL", 1).Scan(one) && one == 1;
            }};
  }
  Store Redis() {
    return {"Redis", config_.redis.address,
            [this](const std::string& address) {
              settings::RedisSettings s = config_.redis;
              s.address = address;
              redis_ = &qvredis::Initialize(s);
            },
            [this] {
              qvredis::Error err = redis_->Set("store-faults", "1", 60s);
              return !err;
            }};
  }
  Store Mongo() {
    return {"MongoDB", config_.mongo.host,
            [this](const std::string& address) {
              settings::MongoSettings s = config_.mongo;
              s.host = address;
              qvmongo::Initialize(s);
            },
            [] {
              qvmongo::CollectionResult opened = qvmongo::MongoCollection("store_faults");
              if (opened.err) return false;
              bson_t document = BSON_INITIALIZER;
              BSON_APPEND_INT32(&document, "n", 1);
              bool inserted =
                  mongoc_collection_insert_one(opened.collection.get(), &document, nullptr, nullptr, nullptr);
              bson_destroy(&document);
              return inserted;
            }};
  }

  // The GETs, which go out in groups from the client's own thread.
  Store RedisGets() {
    Store store = Redis();
    store.name = "Redis GETs";
    store.call = [this] {
      qvredis::RedisClient::Value value;
      qvredis::Error err = redis_->Get("store-faults", value);
      return !err || err.IsNil();
    };
    return store;
  }

  // The request records' group commit, through its writer thread.
  Store MongoRequestRecords() {
    Store store = Mongo();
    store.name = "MongoDB request records";
    store.call = [] {
      qvmongo::StartRequestWriter(16);
      bson_t document = BSON_INITIALIZER;
      BSON_APPEND_INT32(&document, "n", 1);
      bool stored = qvmongo::StoreRequestDocument("store_faults", document);
      bson_destroy(&document);
      return stored;
    };
    return store;
  }

  // The same records handed over without waiting: each learns its outcome in its `done`, after its departing
  // work has run, stored or not.
  Store MongoPostedRequestRecords() {
    Store store = Mongo();
    store.name = "MongoDB request records, posted";
    store.call = [] {
      qvmongo::StartRequestWriter(16);
      bson_t* document = bson_new();
      BSON_APPEND_INT32(document, "n", 1);
      std::promise<bool> outcome;
      std::atomic<int> departed{0};
      qvmongo::PostRequestDocument(
          "store_faults", document,
          [&](bool stored) {
            EXPECT_EQ(departed.load(), 1) << "its departing work runs once, before its outcome";
            outcome.set_value(stored);
          },
          [&] { ++departed; });
      return outcome.get_future().get();
    };
    return store;
  }

  settings::Settings config_;
  const qvredis::RedisClient* redis_ = nullptr;
  store_testing::LogCapture log_;
};

// While the server is stalled, the call that meets the stall waits its time limit, and every call after it
// fails at once for as long as the stall lasts (several pauses: the probes run in the background, never in a
// call); once the server answers again, the probe finds it and every call goes through.
TEST_F(StoreFaultsTest, AStalledStoreCostsOneTimeLimitThenFailsFastUntilItAnswers) {
  for (Store store : {MySql(), Redis(), RedisGets(), Mongo(), MongoRequestRecords(), MongoPostedRequestRecords()}) {
    SCOPED_TRACE(store.name);
    testsupport::HoldingProxy proxy(store.upstream, "");  // holds everything a client sends while holding
    ASSERT_TRUE(proxy.ok());
    store.use(proxy.address());
    ASSERT_TRUE(store.call()) << "through the proxy before the stall";

    proxy.Hold();
    Clock::time_point start = Clock::now();
    EXPECT_FALSE(store.call());
    const Clock::duration first = Clock::now() - start;
    EXPECT_GE(first, kTimeLimit - 50ms) << "the first call waits for its time limit";
    EXPECT_LT(first, kTimeLimit + 700ms) << "one time limit, not several: " << Seconds(first) << " s";

    // Ten pauses of calls, while the prober's probes meet the stall.
    Clock::duration slowest{};
    start = Clock::now();
    while (Clock::now() - start < 10 * kPause) {
      const Clock::time_point call = Clock::now();
      EXPECT_FALSE(store.call());
      slowest = std::max(slowest, Clock::now() - call);
      std::this_thread::sleep_for(20ms);
    }
    EXPECT_LT(slowest, std::chrono::milliseconds(kTimeLimit) / 2)
        << "no call waits a time limit after the first failure: " << Seconds(slowest) << " s";

    proxy.Release();
    start = Clock::now();
    bool back = false;
    while (!back && Clock::now() - start < 4s) {
      back = store.call();
      if (!back) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(back) << "answers again once the server does";
    EXPECT_LT(Clock::now() - start, 2s) << Seconds(Clock::now() - start) << " s to recover";
    start = Clock::now();
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(store.call());
    EXPECT_LT(Clock::now() - start, 500ms);
  }
}

// A MySQL call made while answering a request is held to the requests' limit, a fraction of a second, whether it
// meets the stall on an open connection or while it opens one (the handshake's reply held); it fails as a call
// whose server went away, so the next call is refused at once. A roll-up job's call on the same stalled server
// waits with the jobs' limit and completes once the server answers.
TEST_F(StoreFaultsTest, MySqlCallsOfRequestsGiveUpAtTheirShortLimitAndJobsWaitLonger) {
  testsupport::HoldingProxy proxy(config_.mysql.host + ":" + std::to_string(config_.mysql.port), "");
  ASSERT_TRUE(proxy.ok());
  settings::MysqlSettings s = config_.mysql;
  s.port = static_cast<uint16_t>(std::stoi(proxy.address().substr(proxy.address().rfind(':') + 1)));
  s.request_timeout = 200ms;
  s.connect_timeout = s.io_timeout = 5s;
  auto call = [] {
    int64_t one = 0;
    return !qvdb::DbQueryRow("SELECT ? FROM DUAL", 1).Scan(one) && one == 1;
  };
  struct Row {
    const char* what;
    unsigned pool_idle;  // 0: every call opens a connection of its own
  };
  for (const Row& row : {Row{"an open connection", 64}, Row{"a new connection", 0}}) {
    SCOPED_TRACE(row.what);
    s.pool_idle = row.pool_idle;
    qvdb::Initialize(s);
    ASSERT_TRUE(call()) << "through the proxy before the stall";
    proxy.Hold();
    Clock::time_point start = Clock::now();
    EXPECT_FALSE(call());
    const Clock::duration took = Clock::now() - start;
    EXPECT_GE(took, 150ms);
    EXPECT_LT(took, 1500ms) << "the requests' limit, not the jobs': " << Seconds(took) << " s";
    start = Clock::now();
    EXPECT_FALSE(call());
    EXPECT_LT(Clock::now() - start, 100ms) << "refused at once while backing off";
    proxy.Release();
  }

  qvdb::Initialize(s);  // a pool that is not backing off
  ASSERT_TRUE(call());
  proxy.Hold();
  std::thread release([&proxy] {
    std::this_thread::sleep_for(1s);
    proxy.Release();
  });
  const Clock::time_point start = Clock::now();
  {
    qvdb::JobTimeLimit long_calls;
    EXPECT_TRUE(call()) << "a job's call waits for the server within the jobs' limit";
  }
  EXPECT_GE(Clock::now() - start, 900ms);
  release.join();
}

}  // namespace
