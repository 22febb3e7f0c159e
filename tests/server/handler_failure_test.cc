// A handler that throws ends only its own request: the HTTP/1.1 connection is dropped, the HTTP/2 stream is
// reset, and the server goes on answering (in-process, with routes of the test's own).
#include <gtest/gtest.h>

#include <thread>

#include "server/http/https_server.h"
#include "server/http/router.h"
#include "server/http/tls_context.h"
#include "support/server_process.h"

namespace {

using server::HttpRequest;
using server::HttpResponse;

class HandlerFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config_.listen_host = "127.0.0.1";
    config_.listen_port = 0;
    config_.io_threads = 1;
    config_.worker_threads = 2;
    std::string certs = testsupport::TestCertDir();
    config_.cert_file = certs + "/cert.pem";
    config_.key_file = certs + "/key.pem";
    auto add = [this](std::string path, bool blocking, bool fail) {
      server::Route route;
      route.method = "GET";
      route.path = std::move(path);
      route.blocking = blocking;
      route.handler = [fail](const HttpRequest&, HttpResponse& response) {
        if (fail) throw std::runtime_error("handler exploded");
        response.body = "ok";
      };
      router_.Add(std::move(route));
    };
    add("/ok", false, false);
    add("/boom", false, true);
    add("/boom-on-worker", true, true);
    add("/ok-on-worker", true, false);
    std::string error;
    tls_ = server::MakeTlsContext(config_, error);
    ASSERT_TRUE(tls_) << error;
    server_ = std::make_unique<server::HttpsServer>(config_, router_, *tls_);
    ASSERT_TRUE(server_->Bind(error)) << error;
    thread_ = std::thread([this] { server_->Run(); });
  }
  void TearDown() override {
    server_->Stop();
    thread_.join();
  }

  // Two requests in one curl run: the failing one first, then one that must still be answered.
  std::string Run(const std::string& protocol, const std::string& failing, const std::string& ok) {
    std::string base = "https://127.0.0.1:" + std::to_string(server_->port());
    auto r = testsupport::RunCommand({"curl", "-sk", protocol, "--max-time", "10", "-w",
                                      "[%{http_code} %{num_connects}]", base + failing, base + ok});
    return r.out;
  }

  settings::ServerSettings config_;
  server::Router router_;
  std::unique_ptr<boost::asio::ssl::context> tls_;
  std::unique_ptr<server::HttpsServer> server_;
  std::thread thread_;
};

TEST_F(HandlerFailureTest, OnlyTheFailingRequestEnds) {
  for (const char* failing : {"/boom", "/boom-on-worker"}) {
    for (const char* ok : {"/ok", "/ok-on-worker"}) {
      // HTTP/1.1: the failing request's connection is dropped without an answer; the next one opens anew.
      EXPECT_EQ(Run("--http1.1", failing, ok), "[000 1]ok[200 1]") << failing << " " << ok;
      // HTTP/2: only the stream is reset; the next request goes over the same connection.
      EXPECT_EQ(Run("--http2", failing, ok), "[000 1]ok[200 0]") << failing << " " << ok;
    }
  }
}

}  // namespace
