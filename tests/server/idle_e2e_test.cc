// An idle bidder and its MongoDB test server stay idle: after a bid has started the driver's pool and its
// server monitor, ten quiet seconds cost neither process a measurable share of a core.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "qvdb/qvdb.h"
#include "qvextrafunc/random.h"
#include "support/mongo_test_server.h"
#include "support/server_process.h"
#include "support/store_testing.h"

namespace {

using testsupport::MongoTestServer;
using testsupport::ProcessCpuSeconds;
using testsupport::ServerProcess;

TEST(IdleE2eTest, BidderAndMongoTestServerUseNoCpuWhenIdle) {
  settings::Settings config;
  std::string why;
  if (!store_testing::LoadStoreSettings(config, why)) GTEST_SKIP() << why;
  qvdb::Initialize(config.mysql);
  std::string exchange = "idle-" + qvextrafunc::RandToken(4);
  ASSERT_FALSE(
      static_cast<bool>(qvdb::DbQuery("INSERT INTO rv_qv_dsp (dsp_portal_name, auth_key, status, web_response_type) "
                                      "VALUES (?, 'key-1', 1, 'xml')",
                                      exchange)
                            .err));

  // A test server of its own: the shared one is busy with the other tests.
  MongoTestServer mongo;
  ASSERT_TRUE(mongo.Start()) << mongo.output();
  ServerProcess server({{"QV_MONGO_HOST", mongo.host()}, {"QV_MONGO_PASSWORD", mongo.password()}});
  ASSERT_TRUE(server.Start()) << server.stderr_text();
  auto bid = server.Curl("--http1.1", "POST", "/dsp_request?dsp=" + exchange + "&secret_key=key-1",
                         {"--data-binary", R"({"id":"r1","imp":[{"id":"1","banner":{"w":300,"h":250}}]})"});
  ASSERT_EQ(bid.status, 200);
  ASSERT_NE(bid.body.find("\"bidid\":\"25"), std::string::npos) << bid.body;
  std::this_thread::sleep_for(std::chrono::seconds(1));  // the work after the answer

  double bidder_before = ProcessCpuSeconds(server.pid());
  double mongo_before = ProcessCpuSeconds(mongo.pid());
  std::this_thread::sleep_for(std::chrono::seconds(10));
  double bidder_used = ProcessCpuSeconds(server.pid()) - bidder_before;
  double mongo_used = ProcessCpuSeconds(mongo.pid()) - mongo_before;

  // 2% of a core over the ten seconds: far above the few heartbeats an idle process owes, far below the
  // loop of a monitor whose awaitable hello is answered at once (about half a core in each).
  EXPECT_GE(bidder_before, 0);
  EXPECT_GE(mongo_before, 0);
  EXPECT_LT(bidder_used, 0.2);
  EXPECT_LT(mongo_used, 0.2);
}

}  // namespace
