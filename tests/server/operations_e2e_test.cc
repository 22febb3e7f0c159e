// Running the built bidder as an operator does, against the local stores: its own URLs on the port it is reached
// on, the stores it cannot use named at start, the log file rotated under load, and the reasons of refused bid
// requests in the log.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/demo_data.h"
#include "support/server_process.h"
#include "support/store_testing.h"

namespace {

using testsupport::RunCommand;
using testsupport::ServerProcess;
using Env = std::map<std::string, std::string>;

const char* const kProtocols[] = {"--http1.1", "--http2"};
const char kDemoBid[] = "/dsp_request?dsp=demo-exchange&secret_key=demo-secret";

class OperationsE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings::Settings config;
    std::string why;
    if (!store_testing::LoadStoreSettings(config, why)) GTEST_SKIP() << why;
  }
};

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A demo bid's own URLs (notices, click, impression) start with the base of the port the bidder is reached on:
// its listening port unless QV_PUBLIC_PORT says otherwise, and none when that is https's own 443.
TEST_F(OperationsE2eTest, OwnUrlsCarryThePublicPort) {
  auto load = testsupport::LoadDemoData();
  ASSERT_EQ(load.exit_status, 0) << load.err;
  const std::string request = ReadFile(QV_SOURCE_DIR "/db/samples/banner_request_25.json");
  struct Case {
    Env env;
    std::string port;  // as the URLs write it; filled with the listening port when empty
  } cases[] = {{{}, ""}, {{{"QV_PUBLIC_PORT", "9443"}}, ":9443"}, {{{"QV_PUBLIC_PORT", "443"}}, "-"}};
  for (auto& c : cases) {
    ServerProcess server(c.env);
    ASSERT_TRUE(server.Start()) << server.stderr_text();
    ASSERT_NE(server.port(), 8080);
    const std::string port = c.port.empty() ? ":" + std::to_string(server.port()) : c.port == "-" ? "" : c.port;
    const std::string base = "https://localhost" + port + "/";
    SCOPED_TRACE(base);
    EXPECT_NE(server.stderr_text().find("Server started at https://localhost" + port + "\n"), std::string::npos)
        << server.stderr_text();
    for (const char* protocol : kProtocols) {
      auto bid = server.Curl(protocol, "POST", kDemoBid, {"--data-binary", request});
      ASSERT_EQ(bid.status, 200) << bid.body;
      for (const char* route : {"win_notice?", "billing_notice?", "loss_notice?", "click_url?", "imp_url?"}) {
        EXPECT_NE(bid.body.find(base + route), std::string::npos) << protocol << " " << route << "\n" << bid.body;
      }
      EXPECT_EQ(bid.body.find(":8080"), std::string::npos) << bid.body;
    }
  }
}

// Wrong settings for all three stores: one line each on standard error and in the log, naming the setting to
// check and never the password; the bidder serves all the same.
TEST_F(OperationsE2eTest, StoresThatCannotBeUsedAreNamedAtStart) {
  const std::string mysql_password = "not-the-mysql-password";
  const std::string mongo_password = "not-the-mongo-password";
  ServerProcess server(Env{{"QV_MYSQL_PASSWORD", mysql_password},
                           {"QV_REDIS_ADDRESS", "127.0.0.1:" + std::to_string(testsupport::FreePort())},
                           {"QV_MONGO_PASSWORD", mongo_password}});
  ASSERT_TRUE(server.Start()) << server.stderr_text();
  const std::string err = server.stderr_text(), log = server.log_text();
  const std::pair<std::string, std::string> lines[] = {
      {"refused the login", "check QV_MYSQL_USER and QV_MYSQL_PASSWORD"},
      {"does not answer PING", "check QV_REDIS_ADDRESS"},
      {"refused the login of Tavelund_DSP", "check QV_MONGO_PASSWORD"},
  };
  for (const auto& [what, setting] : lines) {
    EXPECT_EQ(Count(err, setting + "\n"), 1u) << setting << "\n" << err;
    EXPECT_EQ(Count(log, setting + "\n"), 1u) << setting;
    EXPECT_NE(err.find(what), std::string::npos) << what;
  }
  for (const std::string& secret : {mysql_password, mongo_password}) {
    EXPECT_EQ(err.find(secret), std::string::npos);
    EXPECT_EQ(log.find(secret), std::string::npos);
  }
  EXPECT_EQ(server.Curl("--http2", "GET", "/").status, 200);

  ServerProcess right;
  ASSERT_TRUE(right.Start()) << right.stderr_text();
  EXPECT_EQ(right.stderr_text().find("check QV_"), std::string::npos) << right.stderr_text();
}

// The log file moved away while requests keep coming, then SIGHUP: the bidder goes on, a new file takes the lines
// from then on, and every request's line is in one of the two files.
TEST_F(OperationsE2eTest, SighupReopensTheLogUnderLoad) {
  ServerProcess server;
  ASSERT_TRUE(server.Start()) << server.stderr_text();
  const std::string log = server.workspace() + "/log/dspdefault.log";
  // Each of these is refused before its body is read, with one line of its own.
  constexpr int kClients = 4, kRequestsEach = 150;
  auto client = [&server] {
    // One connection for all of them: --next starts the options of the next request anew.
    std::vector<std::string> argv{"curl"};
    for (int i = 0; i < kRequestsEach; ++i) {
      for (const char* arg : {"-k", "-s", "-o", "/dev/null", "--http2", "-X", "POST", "-H", "x-openrtb-version: 9.9"}) {
        argv.emplace_back(arg);
      }
      argv.push_back(server.base_url() + "/dsp_request");
      if (i + 1 < kRequestsEach) argv.emplace_back("--next");
    }
    RunCommand(argv);
  };
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) clients.emplace_back(client);
  // Rotated while the clients run: once the first lines are there.
  for (int i = 0; i < 400 && Count(ReadFile(log), "x-openrtb-version is neither") < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::filesystem::rename(log, log + ".1");
  ASSERT_EQ(kill(server.pid(), SIGHUP), 0);
  for (auto& c : clients) c.join();

  EXPECT_EQ(server.WaitExit(200), -1) << "the bidder ended on SIGHUP";
  EXPECT_EQ(server.Curl("--http1.1", "GET", "/").status, 200);
  const std::string old_file = ReadFile(log + ".1"), new_file = server.log_text();
  EXPECT_NE(new_file.find("Log file reopened on SIGHUP"), std::string::npos) << new_file;
  const size_t before = Count(old_file, "x-openrtb-version is neither"),
               after = Count(new_file, "x-openrtb-version is neither");
  EXPECT_GT(before, 0u);
  EXPECT_EQ(before + after, static_cast<size_t>(kClients * kRequestsEach)) << before << " + " << after;
  EXPECT_EQ(Count(old_file + new_file, "Server started at"), 1u);
}

// Why a bid request got no bid, in the log, without the caller's key: an unknown exchange, a wrong key, a body
// that does not decode (with the reader's reason and offset) and the OpenRTB 3.0 envelope.
TEST_F(OperationsE2eTest, RefusedBidRequestsSayWhyInTheLog) {
  auto load = testsupport::LoadDemoData();
  ASSERT_EQ(load.exit_status, 0) << load.err;
  ServerProcess server;
  ASSERT_TRUE(server.Start()) << server.stderr_text();
  const std::string request25 = ReadFile(QV_SOURCE_DIR "/db/samples/banner_request_25.json");
  const std::string request30 = ReadFile(QV_SOURCE_DIR "/db/samples/request_30.json");
  struct Case {
    std::string target, version, body;
    std::string logged;
  } cases[] = {
      {"/dsp_request?dsp=no-such-exchange&secret_key=key-x", "2.5", request25,
       "no active exchange account is named no-such-exchange"},
      {"/dsp_request?dsp=demo-exchange&secret_key=wrong-key-x", "2.5", request25,
       "wrong secret_key for the exchange demo-exchange"},
      {kDemoBid, "2.5", R"({"id":"r1","imp":[{"id":"1",})",
       "the body does not decode as an OpenRTB 2.5 request: syntax error at offset 28"},
      {kDemoBid, "3.0", R"({"openrtb":{"ver":"3.0","request":)" + request30 + "}}",
       R"(the body is the OpenRTB 3.0 envelope {"openrtb": {...}}; the request object itself is expected)"},
  };
  for (const char* protocol : kProtocols) {
    for (const auto& c : cases) {
      auto r =
          server.Curl(protocol, "POST", c.target, {"-H", "x-openrtb-version: " + c.version, "--data-binary", c.body});
      EXPECT_NE(r.status, 0);
    }
  }
  const std::string log = server.log_text();
  for (const auto& c : cases) EXPECT_EQ(Count(log, "Bid request refused: " + c.logged), 2u) << c.logged << "\n" << log;
  EXPECT_EQ(log.find("key-x"), std::string::npos);
  EXPECT_EQ(log.find("Falling back to malloc"), std::string::npos);
  EXPECT_EQ(server.stderr_text().find("Falling back to malloc"), std::string::npos) << server.stderr_text();
}

}  // namespace
