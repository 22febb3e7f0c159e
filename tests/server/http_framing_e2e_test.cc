// The built server over real TLS on both protocols: every body over a limit gets its answer and the server goes
// on serving, a request of more impressions than the limit is refused like them; on routes of the test's own,
// answers without a body carry no length and a large body arrives whole.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <vector>

#include "server/endpoints/gzip_body.h"
#include "server/http/router.h"
#include "support/in_process_server.h"
#include "support/server_process.h"

namespace {

using testsupport::ServerProcess;

const char* const kProtocols[] = {"--http1.1", "--http2"};

class HttpFramingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new ServerProcess();  // default limits: 1 MiB of body, 8 MiB inflated
    ASSERT_TRUE(server_->Start()) << server_->stderr_text();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  // Writes `bytes` to a file of the server's workspace and returns the curl argument that posts it.
  static std::string BodyFile(const std::string& name, const std::string& bytes) {
    const std::string path = server_->workspace() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return "@" + path;
  }

  static ServerProcess* server_;
};
ServerProcess* HttpFramingTest::server_ = nullptr;

TEST_F(HttpFramingTest, EveryBodyOverALimitIsAnsweredAndTheServerGoesOn) {
  const std::string over = BodyFile("over.json", std::string(1'100'000, ' '));         // a 1.1 MB body
  const std::string far_over = BodyFile("far-over.json", std::string(16 << 20, ' '));  // still being sent
  const std::string bomb = BodyFile("bomb.gz", server::GzipCompress(std::string(9 << 20, ' ')));
  const std::string bid = "/dsp_request?dsp=nobody&secret_key=none";
  const std::string no_bid = "{\"nbr\":2}\n";
  const std::string sample = server_->Curl("--http1.1", "POST", "/samplerequest", {"--data-binary", "{}"}).body;
  ASSERT_EQ(sample.rfind("{\"bidid\":", 0), 0u);

  struct Row {
    std::string name, target;
    std::vector<std::string> curl;
    int status;
    std::string body;
  } rows[] = {
      {"length over the limit", bid, {"-H", "Expect:", "--data-binary", over}, 400, no_bid},
      {"length far over the limit", bid, {"-H", "Expect:", "--data-binary", far_over}, 400, no_bid},
      {"length over the limit, expecting 100", bid, {"-H", "Expect: 100-continue", "--data-binary", over}, 400, no_bid},
      {"chunked over the limit", bid, {"-H", "Transfer-Encoding: chunked", "--data-binary", over}, 400, no_bid},
      {"gzip inflating past its limit",
       bid,
       {"-H", "Content-Encoding: gzip", "--compressed", "--data-binary", bomb},
       400,
       no_bid},
      {"sample, length over the limit", "/samplerequest", {"-H", "Expect:", "--data-binary", over}, 200, sample},
      {"sample, length far over the limit",
       "/samplerequest",
       {"-H", "Expect:", "--data-binary", far_over},
       200,
       sample},
      {"sample, length over the limit, expecting 100",
       "/samplerequest",
       {"-H", "Expect: 100-continue", "--data-binary", over},
       200,
       sample},
      {"sample, chunked over the limit",
       "/samplerequest",
       {"-H", "Transfer-Encoding: chunked", "--data-binary", over},
       200,
       sample},
  };
  for (const char* protocol : kProtocols) {
    for (const Row& row : rows) {
      const std::string label = std::string(protocol) + " " + row.name;
      auto r = server_->Curl(protocol, "POST", row.target, row.curl);
      EXPECT_EQ(r.status, row.status) << label;
      EXPECT_EQ(r.body, row.body) << label;
      EXPECT_EQ(server_->Curl(protocol, "GET", "/").status, 200) << label << ": the next connection";
    }
  }
  EXPECT_EQ(server_->WaitExit(0), -1) << "the server ended";
}

// A bid request of `count` impressions (2.5) or items (3.0).
std::string RequestWithUnits(const std::string& member, int count) {
  std::string json = R"({"id":"many",")" + member + R"(":[)";
  for (int i = 0; i < count; ++i) json += (i ? "," : "") + std::string(R"({"id":")") + std::to_string(i + 1) + "\"}";
  return json + "]}";
}

TEST_F(HttpFramingTest, MoreImpressionsThanTheLimitAreAnUnusableBody) {
  const std::string bid = "/dsp_request?dsp=nobody&secret_key=none";
  struct Row {
    std::string version, member;
    int count;
    bool refused;
  } rows[] = {
      {"2.5", "imp", 10'000, true}, {"3.0", "item", 10'000, true}, {"2.5", "imp", 101, true},
      {"2.5", "imp", 100, false},   {"3.0", "item", 100, false},
  };
  for (const char* protocol : kProtocols) {
    for (const Row& row : rows) {
      const std::string label = std::string(protocol) + " " + row.version + " " + std::to_string(row.count);
      const std::string body = BodyFile("units.json", RequestWithUnits(row.member, row.count));
      auto r = server_->Curl(protocol, "POST", bid, {"-H", "x-openrtb-version: " + row.version, "--data-binary", body});
      if (row.refused) {
        EXPECT_EQ(r.status, 400) << label;
        EXPECT_EQ(r.body, "{\"nbr\":2}\n") << label;
      } else {
        EXPECT_NE(r.status, 400) << label;
      }
    }
  }
}

// Routes of the test's own, on a server in this process: one that answers 204 (no route of the bidder does any
// more) and one that answers the body it got.
class OwnRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    https_.settings().io_threads = 1;
    https_.settings().worker_threads = 1;
    server::Route nothing;
    nothing.method = "POST";
    nothing.path = "/nothing";
    nothing.handler = [](const server::HttpRequest&, server::HttpResponse& response) {
      response.status = 204;
      response.SetHeader("Content-Type", "application/json");
    };
    https_.router().Add(std::move(nothing));
    server::Route echo;
    echo.method = "POST";
    echo.path = "/echo";
    echo.handler = [](const server::HttpRequest& request, server::HttpResponse& response) {
      response.body = request.body;
    };
    https_.router().Add(std::move(echo));
    std::string error;
    ASSERT_TRUE(https_.Start(error)) << error;
  }

  testsupport::CommandResult Curl(const char* protocol, std::vector<std::string> arguments, const std::string& path) {
    std::vector<std::string> command = {"curl", "-sk", protocol, "--max-time", "10"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    command.push_back(https_.Url(path));
    return testsupport::RunCommand(command);
  }

  testsupport::InProcessServer https_;
};

TEST_F(OwnRoutesTest, NoContentAnswerCarriesNoLength) {
  for (const char* protocol : kProtocols) {
    auto r = Curl(protocol, {"-D", "-", "-o", "/dev/null", "--data-binary", "{}"}, "/nothing");
    std::string headers = r.out;
    for (char& c : headers) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_NE(headers.find(" 204"), std::string::npos) << protocol << ": " << r.out;
    EXPECT_EQ(headers.find("content-length"), std::string::npos) << protocol << ": " << r.out;
    EXPECT_EQ(headers.find("transfer-encoding"), std::string::npos) << protocol << ": " << r.out;
  }
}

// HTTP/2 takes a large read in slices, letting other connections in between: the body still arrives whole and in
// order.
TEST_F(OwnRoutesTest, ALargeBodyArrivesWhole) {
  std::string body;
  for (int i = 0; body.size() < 300'000; ++i) body += std::to_string(i) + ",";
  const std::string file = ::testing::TempDir() + "/own-routes-body";
  std::ofstream(file, std::ios::binary) << body;
  for (const char* protocol : kProtocols) {
    auto r = Curl(protocol, {"--data-binary", "@" + file}, "/echo");
    EXPECT_EQ(r.out.size(), body.size()) << protocol;
    EXPECT_TRUE(r.out == body) << protocol;
  }
}

}  // namespace
