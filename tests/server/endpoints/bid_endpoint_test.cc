// The endpoint's answers, with a stand-in pipeline that records what it was given.
#include "server/endpoints/bid_endpoint.h"

#include <gtest/gtest.h>

#include <utility>

#include "server/endpoints/gzip_body.h"
#include "support/store_testing.h"

namespace {

using server::HttpRequest;
using server::HttpResponse;

class BidEndpointTest : public ::testing::Test {
 protected:
  BidEndpointTest() {
    endpoint_.config = &config_;
    endpoint_.background = &background_;
    endpoint_.pipeline25 = [this](openrtb25::BidRequest& request, qvrequest::RequestDetails& details,
                                  qvad::AfterAnswer& after) {
      ++calls_;
      if (leave_work_) after.Set(nullptr, 0, 0, "{}");
      seen_id_ = request.ID;
      seen_cookie_ = details.Text("cookie");
      return answer_;
    };
    endpoint_.pipeline3 = [this](openrtb3::Request& request, qvrequest::RequestDetails&, qvad::AfterAnswer&) {
      ++calls3_;
      seen_id_ = request.ID;
      return answer_;
    };
    answer_.SetText("id", "bid-1");
    answer_.SetText("cur", "USD");
  }

  HttpResponse Post(std::string body, std::vector<server::Header> headers = {}) {
    HttpRequest request;
    request.method = "POST";
    request.target = "/dsp_request?dsp=x&secret_key=y";
    server::SplitTarget(request);
    request.proto = "HTTP/1.1";
    request.headers = std::move(headers);
    request.body = std::move(body);
    left_store_work_ = false;
    if (auto early = endpoint_.CheckVersion(request)) return *early;
    HttpResponse response;
    endpoint_.processRequest(request, response);
    left_store_work_ = static_cast<bool>(response.store_work.run);
    // What the HTTP layer does next: the store work on a worker, or its shed answer when none is free in time.
    server::StoreWork work = std::exchange(response.store_work, {});
    if (work.run) (shed_ ? work.shed : work.run)(response);
    return response;
  }

  static std::string Header(const HttpResponse& r, const std::string& name) {
    for (const auto& h : r.headers) {
      if (h.name == name) return h.value;
    }
    return "";
  }

  static std::string Gunzip(const std::string& body) {
    std::string out;
    EXPECT_EQ(server::Getgzip(body, 1 << 20, out), server::InflateResult::kOk);
    return out;
  }

  settings::ServerSettings config_;
  qvad::BackgroundExecutor background_{1, 0};  // no queue: posted work runs at once, on the poster's thread
  server::BidEndpoint endpoint_;
  bool leave_work_ = false;
  bool shed_ = false;             // answer the store work as when no worker can start it in time
  bool left_store_work_ = false;  // the last request left store work
  qvad::ResponseArray answer_;
  int calls_ = 0;
  int calls3_ = 0;
  std::string seen_id_, seen_cookie_;
};

const std::string kRequest = R"({"id":"req-7","imp":[{"id":"1","banner":{"w":300,"h":250}}]})";

TEST_F(BidEndpointTest, PlainAnswersTable) {
  struct Case {
    std::string name, body;
    std::vector<server::Header> headers;
    int status;
    std::string body_out;
    int pipeline_calls;
  } cases[] = {
      {"plain 2.5 without header", kRequest, {}, 200, "{\"cur\":\"USD\",\"id\":\"bid-1\"}\n", 1},
      {"explicit 2.5", kRequest, {{"X-Openrtb-Version", "2.5"}}, 200, "{\"cur\":\"USD\",\"id\":\"bid-1\"}\n", 1},
      {"empty version header", kRequest, {{"x-openrtb-version", ""}}, 200, "{\"cur\":\"USD\",\"id\":\"bid-1\"}\n", 1},
      {"version with a blank", kRequest, {{"x-openrtb-version", "3.0 "}}, 400, "{\"nbr\":2}\n", 0},
      {"version 2.50", kRequest, {{"x-openrtb-version", "2.50"}}, 400, "{\"nbr\":2}\n", 0},
      {"empty body", "", {}, 400, "{\"nbr\":2}\n", 0},
      {"malformed", "{\"id\":", {}, 400, "{\"nbr\":2}\n", 0},
      {"wrong member type", R"({"id":5})", {}, 400, "{\"nbr\":2}\n", 0},
      {"null body", "null", {}, 400, "{\"nbr\":2}\n", 0},
      {"two values: the first counts",
       kRequest + R"({"id":"other"})",
       {},
       200,
       "{\"cur\":\"USD\",\"id\":\"bid-1\"}\n",
       1},
      {"GZIP in capitals is plain",
       server::GzipCompress(kRequest),
       {{"Content-Encoding", "GZIP"}},
       400,
       "{\"nbr\":2}\n",
       0},
      {"fails the entry test", R"({"id":"","imp":[{"id":"1"}]})", {}, 200, "{\"nbr\":2}\n", 0},
  };
  for (const auto& c : cases) {
    calls_ = 0;
    HttpResponse r = Post(c.body, c.headers);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.body, c.body_out) << c.name;
    EXPECT_EQ(Header(r, "Content-Type"), "application/json") << c.name;
    EXPECT_EQ(Header(r, "Content-Encoding"), "") << c.name;
    EXPECT_EQ(calls_, c.pipeline_calls) << c.name;
    EXPECT_EQ(left_store_work_, c.pipeline_calls == 1) << c.name << ": only the pipeline waits for a worker";
  }
  EXPECT_EQ(seen_id_, "req-7");
}

TEST_F(BidEndpointTest, CompressedPathAnswersCompressed) {
  for (const char* encoding : {"gzip", "application/gzip"}) {
    HttpResponse ok = Post(server::GzipCompress(kRequest), {{"Content-Encoding", encoding}});
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(Header(ok, "Content-Encoding"), "gzip");
    EXPECT_EQ(Header(ok, "Accept-Charset"), "utf-8");
    EXPECT_EQ(Gunzip(ok.body), "{\"cur\":\"USD\",\"id\":\"bid-1\"}\n");

    HttpResponse not_gzip = Post(kRequest, {{"Content-Encoding", encoding}});
    EXPECT_EQ(not_gzip.status, 400);
    EXPECT_EQ(Header(not_gzip, "Content-Encoding"), "gzip");
    EXPECT_EQ(Gunzip(not_gzip.body), "{\"nbr\":2}\n");
  }
  // Cut off after the complete request: still handled.
  std::string gz = server::GzipCompress(kRequest);
  EXPECT_EQ(Post(gz.substr(0, gz.size() - 4), {{"Content-Encoding", "gzip"}}).status, 200);
  // Inflating past the limit is answered as an unusable body.
  config_.max_inflated_bytes = 1000;
  HttpResponse bomb = Post(server::GzipCompress(std::string(100000, ' ')), {{"Content-Encoding", "gzip"}});
  EXPECT_EQ(bomb.status, 400);
  EXPECT_EQ(Gunzip(bomb.body), "{\"nbr\":2}\n");
}

TEST_F(BidEndpointTest, OpenRtb3GoesToItsOwnPipeline) {
  const std::vector<server::Header> v3 = {{"x-openrtb-version", "3.0"}};
  HttpResponse ok = Post(R"({"id":"r3","item":[{"id":"1","spec":{}}]})", v3);
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(calls3_, 1);
  EXPECT_EQ(seen_id_, "r3");
  HttpResponse invalid = Post(R"({"id":"r3","item":[{"id":"1"}]})", v3);  // an item without "spec"
  EXPECT_EQ(invalid.status, 200);
  EXPECT_EQ(invalid.body, "{\"nbr\":2}\n");
  EXPECT_EQ(Post(R"({"id":"r3","item":{}})", v3).status, 400);
  EXPECT_EQ(calls_, 0);
  EXPECT_EQ(calls3_, 1);
}

TEST_F(BidEndpointTest, EmptyMapIs204AndCookieReachesThePipeline) {
  answer_ = qvad::ResponseArray();
  HttpResponse r = Post(kRequest, {{"Cookie", "a=b; dmp=viewer-1"}});
  EXPECT_EQ(r.status, 204);
  EXPECT_EQ(r.body, "");
  EXPECT_EQ(seen_cookie_, "viewer-1");
}

// What the pipeline leaves to follow the answer goes out with the answer, not before it; without any, nothing
// is attached.
TEST_F(BidEndpointTest, AfterAnswerWorkTravelsWithTheAnswer) {
  EXPECT_FALSE(Post(kRequest).after_written);
  leave_work_ = true;
  HttpResponse response = Post(kRequest);
  ASSERT_TRUE(response.after_written);
  EXPECT_EQ(response.status, 200);
  store_testing::LogCapture log;
  response.after_written();  // what the HTTP layer does once the answer is written
  EXPECT_EQ(log.Messages(), std::vector<std::string>{"{}"});
}

// A request that no worker can start in time gets the answer of one that cannot be recorded, on either path,
// and its pipeline never runs.
TEST_F(BidEndpointTest, NotStartedInTimeIsAnsweredNbr1) {
  shed_ = true;
  HttpResponse plain = Post(kRequest);
  EXPECT_EQ(plain.status, 200);
  EXPECT_EQ(plain.body, "{\"nbr\":1}\n");
  EXPECT_EQ(Header(plain, "Content-Type"), "application/json");
  HttpResponse compressed = Post(server::GzipCompress(kRequest), {{"Content-Encoding", "gzip"}});
  EXPECT_EQ(compressed.status, 200);
  EXPECT_EQ(Header(compressed, "Content-Encoding"), "gzip");
  EXPECT_EQ(Gunzip(compressed.body), "{\"nbr\":1}\n");
  EXPECT_FALSE(compressed.after_written);
  EXPECT_EQ(calls_, 0);
}

}  // namespace
