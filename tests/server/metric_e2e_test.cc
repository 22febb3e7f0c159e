// The metric filter through the built server: a 2.5 impression with a metric list is bid on only from the demo
// campaigns whose view settings qualify (db/demo.sql: campaign 111 has 40 %, campaign 112 70 %).
#include <gtest/gtest.h>

#include <string>

#include "store_testing/store_testing.h"
#include "support/demo_data.h"
#include "support/server_process.h"

namespace {

using testsupport::ServerProcess;

// The `metric` text goes right after the banner object inside the impression, so "" leaves no
// metric list and a text starting with a comma adds one member.
std::string Request(const std::string& metric) {
  return R"({"id":"m1","imp":[{"id":"1","banner":{"w":300,"h":250})" + metric +
         R"(}],"site":{"domain":"news.example"},"cur":["USD"]})";
}

// Skips without store settings; the demo data must load first.
TEST(MetricE2eTest, OnlyCampaignsWithQualifyingViewSettingsBid) {
  settings::Settings config;
  std::string why;
  if (!store_testing::LoadStoreSettings(config, why)) GTEST_SKIP() << why;
  auto load = testsupport::LoadDemoData();
  ASSERT_EQ(load.exit_status, 0) << load.err;

  ServerProcess server;
  ASSERT_TRUE(server.Start()) << server.stderr_text();
  const std::string target = "/dsp_request?dsp=demo-exchange&secret_key=demo-secret";
  for (const char* protocol : {"--http1.1", "--http2"}) {
    // With no metric list, campaign 111 bids.
    auto plain = server.Curl(protocol, "POST", target, {"--data-binary", Request("")});
    ASSERT_EQ(plain.status, 200) << protocol;
    EXPECT_NE(plain.body.find("\"cid\":\"111\""), std::string::npos) << plain.body;

    // A viewability metric of 0.7 should rule out campaign 111 (40 %) and leave campaign 112 (70
    // %), so its bid must carry cid 112 and not 111.
    auto measured = server.Curl(protocol, "POST", target,
                                {"--data-binary", Request(R"(,"metric":[{"type":"viewability","value":0.7,)"
                                                          R"("vendor":"ias"}])")});
    ASSERT_EQ(measured.status, 200) << protocol;
    EXPECT_NE(measured.body.find("\"cid\":\"112\""), std::string::npos) << measured.body;
    EXPECT_EQ(measured.body.find("\"cid\":\"111\""), std::string::npos) << measured.body;
  }
}

}  // namespace
