// A handler that throws ends only its own request: the HTTP/1.1 connection is dropped, the HTTP/2 stream is
// reset, and the server goes on answering (in-process, with routes of the test's own).
#include <gtest/gtest.h>

#include "support/in_process_server.h"
#include "support/server_process.h"

namespace {

using server::HttpRequest;
using server::HttpResponse;

class HandlerFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.settings().io_threads = 1;
    server_.settings().worker_threads = 2;
    auto add = [this](std::string path, bool blocking, bool fail) {
      server::Route route;
      route.method = "GET";
      route.path = std::move(path);
      route.blocking = blocking;
      route.handler = [fail](const HttpRequest&, HttpResponse& response) {
        if (fail) throw std::runtime_error("handler exploded");
        response.body = "ok";
      };
      server_.router().Add(std::move(route));
    };
    add("/ok", false, false);
    add("/boom", false, true);
    add("/boom-on-worker", true, true);
    add("/ok-on-worker", true, false);
    std::string error;
    ASSERT_TRUE(server_.Start(error)) << error;
  }

  // Two requests in one curl run: the failing one first, then one that must still be answered.
  std::string Run(const std::string& protocol, const std::string& failing, const std::string& ok) {
    auto r = testsupport::RunCommand({"curl", "-sk", protocol, "--max-time", "10", "-w",
                                      "[%{http_code} %{num_connects}]", server_.Url(failing), server_.Url(ok)});
    return r.out;
  }

  testsupport::InProcessServer server_;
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
