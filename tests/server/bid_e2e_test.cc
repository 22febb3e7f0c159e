// POST /dsp_request through the built server against the local stores: answers over both protocols, the
// no-account answer, a store that is down, and a refused version header.
#include <gtest/gtest.h>

#include "qvdb/qvdb.h"
#include "qvextrafunc/random.h"
#include "store_testing/store_testing.h"
#include "support/server_process.h"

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
    ASSERT_FALSE(static_cast<bool>(
        qvdb::DbQuery("INSERT INTO rv_qv_dsp (dsp_portal_name, auth_key, status, web_response_type) "
                      "VALUES (?, ?, 1, 'xml')",
                      exchange_, "key-1")
            .err));
  }

  std::string Target(const std::string& key) const {
    return "/dsp_request?dsp=" + exchange_ + "&secret_key=" + key;
  }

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

    auto version = server.Curl(protocol, "POST", Target("key-1"),
                               {"-H", "x-openrtb-version: 2.6", "--data-binary", kRequest});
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

}  // namespace
