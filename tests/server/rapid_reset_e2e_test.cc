// HTTP/2 streams that the client resets cost no handler once reset, and a client that keeps resetting is sent
// GOAWAY and closed, while other clients are served (in-process, over real TLS, with a counting route).
#include <gtest/gtest.h>
#include <nghttp2/nghttp2.h>

#include <atomic>
#include <thread>

#include "support/h2_test_client.h"
#include "support/in_process_server.h"
#include "support/server_process.h"

namespace {

using namespace std::chrono_literals;
using server::HttpRequest;
using server::HttpResponse;
using testsupport::H2TestClient;

// The resets a connection may make beyond its answered streams (the server's own budget).
constexpr int kResetBudget = 100;

class RapidResetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.settings().io_threads = 2;
    server_.settings().worker_threads = 64;  // enough that every request of a batch starts before it is reset
    server::Route route;
    route.method = "POST";
    route.path = "/work";
    route.blocking = true;
    route.handler = [this](const HttpRequest&, HttpResponse& response) {
      runs_.fetch_add(1);
      std::this_thread::sleep_for(20ms);  // stands for the stores a bid pipeline waits on
      response.body = "ok";
    };
    server_.router().Add(std::move(route));
    std::string error;
    ASSERT_TRUE(server_.Start(error)) << error;
  }

  int port() const { return server_.port(); }

  std::atomic<int> runs_{0};  // before the server, whose routes count into it: it goes after the server stops
  testsupport::InProcessServer server_;
};

TEST_F(RapidResetTest, StreamsResetWithTheirRequestRunNothingAndTheFloodIsClosed) {
  H2TestClient flood(port());
  ASSERT_TRUE(flood.connected());
  // HEADERS, DATA and RST_STREAM back to back, 1,200 times, in writes of 100 streams.
  for (int i = 0; i < 12 && flood.Send("/work", "{}", 100, true); ++i) {
  }
  flood.Await(1, 5s);  // reads until the server closes
  EXPECT_TRUE(flood.goaway());
  EXPECT_EQ(flood.goaway_error(), NGHTTP2_ENHANCE_YOUR_CALM);
  EXPECT_TRUE(flood.closed());
  std::this_thread::sleep_for(100ms);  // handlers already on a worker finish
  EXPECT_LE(runs_.load(), kResetBudget);

  // Others are served throughout, on both protocols.
  for (const char* protocol : {"--http1.1", "--http2"}) {
    auto r = testsupport::RunCommand({"curl", "-sk", protocol, "--max-time", "10", "-d", "{}",
                                      "https://127.0.0.1:" + std::to_string(port()) + "/work"});
    EXPECT_EQ(r.out, "ok") << protocol;
  }
}

TEST_F(RapidResetTest, StreamsResetAfterTheirHandlersStartedStayWithinTheBudget) {
  H2TestClient flood(port());
  ASSERT_TRUE(flood.connected());
  // Batches of 50 requests that wait a moment, so their handlers start, and are then reset.
  int batches = 0;
  while (batches < 24 && flood.Send("/work", "{}", 50, false)) {
    ++batches;
    std::this_thread::sleep_for(5ms);
    if (!flood.ResetOpen()) break;
    flood.Await(flood.answered() + 50, 5ms);  // takes in what the server sent meanwhile
  }
  flood.Await(1'000'000, 5s);
  EXPECT_TRUE(flood.goaway()) << batches << " batches, " << runs_.load() << " runs";
  EXPECT_TRUE(flood.closed());
  EXPECT_LT(batches, 24);
  std::this_thread::sleep_for(100ms);
  // Each run either answered its stream (topping the budget up again) or was spent from it.
  EXPECT_LE(runs_.load(), kResetBudget + flood.answered() + 50) << "answered " << flood.answered();
  EXPECT_LT(runs_.load(), 24 * 50 / 2);
}

TEST_F(RapidResetTest, AClientThatAlsoGetsAnswersNeverRunsOutOfResets) {
  H2TestClient exchange(port());
  ASSERT_TRUE(exchange.connected());
  // Three times as many resets as the budget, each round of them earned back by as many answered requests.
  for (int round = 0; round < 6; ++round) {
    ASSERT_TRUE(exchange.Send("/work", "{}", kResetBudget / 2, false));
    ASSERT_EQ(exchange.Await((round + 1) * kResetBudget / 2, 10s), (round + 1) * kResetBudget / 2);
    ASSERT_TRUE(exchange.Send("/work", "{}", kResetBudget / 2, true));
  }
  ASSERT_TRUE(exchange.Send("/work", "{}", 1, false));
  EXPECT_EQ(exchange.Await(6 * kResetBudget / 2 + 1, 10s), 6 * kResetBudget / 2 + 1);
  EXPECT_FALSE(exchange.goaway());
}

}  // namespace
