// The tracking routes through the built server against the local stores, over HTTP/1.1 and HTTP/2: a real bid
// of the demo exchange followed by its billing, click, impression and loss URLs; the click redirect rule; the
// DMP pixel and the cookie-sync redirect; the answers of calls that no worker can start in time.
#include <gtest/gtest.h>

#include <bson/bson.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "qvdb/qvdb.h"
#include "qvextrafunc/random.h"
#include "qvmarkup/escape.h"
#include "qvmongo/connection.h"
#include "qvmongo/stamp.h"
#include "support/demo_data.h"
#include "support/holding_proxy.h"
#include "support/server_process.h"
#include "support/store_testing.h"

namespace {

using testsupport::ServerProcess;

const char* const kProtocols[] = {"--http1.1", "--http2"};

// The text of the JSON string member `name` in `json`, with its escapes undone (the bid answers escape "&").
std::string JsonText(const std::string& json, const std::string& name) {
  size_t at = json.find("\"" + name + "\":\"");
  if (at == std::string::npos) return "";
  std::string out;
  for (size_t i = at + name.size() + 4; i < json.size() && json[i] != '"'; ++i) {
    if (json[i] != '\\') {
      out += json[i];
    } else if (json[++i] == 'u') {
      out += static_cast<char>(std::stoi(json.substr(i + 1, 4), nullptr, 16));
      i += 4;
    } else {
      out += json[i];
    }
  }
  return out;
}

// The text of the first XML element `tag` in `xml`, with "&amp;" undone.
std::string XmlText(const std::string& xml, const std::string& tag) {
  size_t begin = xml.find("<" + tag + ">");
  if (begin == std::string::npos) return "";
  begin += tag.size() + 2;
  std::string text = xml.substr(begin, xml.find("</" + tag + ">", begin) - begin);
  for (size_t at; (at = text.find("&amp;")) != std::string::npos;) text.replace(at, 5, "&");
  return text;
}

// Our own URL as a target on the test server, the exchange's macros filled in.
std::string Target(std::string url, const std::string& bid_id) {
  const std::string base = "https://localhost:8080";
  EXPECT_EQ(url.rfind(base, 0), 0u) << url;
  url.erase(0, base.size());
  const std::pair<std::string, std::string> macros[] = {{"${AUCTION_ID}", "auction-1"},   {"${AUCTION_BID_ID}", bid_id},
                                                        {"${AUCTION_PRICE}", "1500"},     {"${AUCTION_IMP_ID}", "1"},
                                                        {"${AUCTION_SEAT_ID}", "seat-1"}, {"${AUCTION_AD_ID}", "121"},
                                                        {"${AUCTION_CURRENCY}", "USD"},   {"${AUCTION_LOSS}", "102"}};
  for (const auto& [macro, value] : macros) {
    for (size_t at; (at = url.find(macro)) != std::string::npos;) url.replace(at, macro.size(), value);
  }
  return url;
}

std::string Encoded(const std::string& value) {
  std::string out;
  qvmarkup::AppendQueryValue(out, value);
  return out;
}

class TrackingE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!store_testing::LoadStoreSettings(config_, why)) GTEST_SKIP() << why;
    qvdb::Initialize(config_.mysql);
    qvmongo::Initialize(config_.mongo);
  }

  // Runs the demo data into the test database (every statement may run again).
  void LoadDemo() {
    auto load = testsupport::LoadDemoData();
    ASSERT_EQ(load.exit_status, 0) << load.err;
  }

  // A number of the response record `bid_id` names (whatever its stored type), or -1.
  double Counter(const std::string& bid_id, const char* key) {
    qvmongo::CollectionResult opened = qvmongo::MongoCollection("qvresponse_" + bid_id.substr(27));
    if (opened.err) return -1;
    bson_oid_t oid;
    bson_oid_init_from_string(&oid, bid_id.substr(2, 24).c_str());
    bson_t filter = BSON_INITIALIZER;
    BSON_APPEND_OID(&filter, "_id", &oid);
    mongoc_cursor_t* cursor = mongoc_collection_find_with_opts(opened.collection.get(), &filter, nullptr, nullptr);
    const bson_t* doc = nullptr;
    double value = -1;
    bson_iter_t iter;
    if (mongoc_cursor_next(cursor, &doc) && bson_iter_init_find(&iter, doc, key)) {
      value = BSON_ITER_HOLDS_DOUBLE(&iter) ? bson_iter_double(&iter) : static_cast<double>(bson_iter_as_int64(&iter));
    }
    mongoc_cursor_destroy(cursor);
    bson_destroy(&filter);
    return value;
  }

  // How many notice records of `bid_id` stand in `prefix` + the current stamp.
  int64_t NoticeCount(const std::string& prefix, const std::string& bid_id) {
    std::string stamp = qvmongo::tableSuffix(qvmongo::LocalTime(std::chrono::system_clock::now()));
    qvmongo::CollectionResult opened = qvmongo::MongoCollection(prefix + stamp);
    if (opened.err) return -1;
    bson_t filter = BSON_INITIALIZER;
    BSON_APPEND_UTF8(&filter, "bidid", bid_id.substr(2).c_str());
    bson_error_t error;
    int64_t count =
        mongoc_collection_count_documents(opened.collection.get(), &filter, nullptr, nullptr, nullptr, &error);
    bson_destroy(&filter);
    return count;
  }

  int64_t PriceRows() {
    int64_t count = -1;
    (void)qvdb::DbQueryRow("SELECT COUNT(*) FROM rv_qorv_data_dsp_prices").Scan(count);
    return count;
  }

  settings::Settings config_;
};

std::string BidRequest(const std::string& viewer, int w = 300, int h = 250) {
  return R"({"id":"e2e-track","at":2,"imp":[{"id":"1","banner":{"w":)" + std::to_string(w) + R"(,"h":)" +
         std::to_string(h) +
         R"(,"mimes":["image/jpeg"]},"bidfloor":0.5}],"site":{"id":"s","domain":"news.example"},"user":{"buyeruid":")" +
         viewer + R"("},"cur":["USD"]})";
}

// The process's time zone for the life of the object.
struct ScopedZone {
  explicit ScopedZone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedZone() {
    unsetenv("TZ");
    tzset();
  }
};

TEST_F(TrackingE2eTest, ABidsNoticesClickAndImpressionAreRecorded) {
  LoadDemo();
  // The price row is written in UTC whatever the process's time zone; the notice collections are named in local
  // time, which the test shares with the server.
  ScopedZone zone("America/New_York");
  ServerProcess server(std::map<std::string, std::string>{{"TZ", "America/New_York"}});
  ASSERT_TRUE(server.Start()) << server.stderr_text();
  for (const char* protocol : kProtocols) {
    SCOPED_TRACE(protocol);
    const std::string viewer = "viewer-" + qvextrafunc::RandToken(6);
    auto bid = server.Curl(protocol, "POST", "/dsp_request?dsp=demo-exchange&secret_key=demo-secret",
                           {"--data-binary", BidRequest(viewer)});
    ASSERT_EQ(bid.status, 200) << bid.body;
    ASSERT_NE(bid.body.find("\"adid\":\"121\""), std::string::npos) << bid.body;
    const std::string bid_id = JsonText(bid.body, "bidid");
    const std::string adm = JsonText(bid.body, "adm");
    const std::string billing = Target(JsonText(bid.body, "burl"), bid_id);
    const std::string loss = Target(JsonText(bid.body, "lurl"), bid_id);
    const std::string click = Target(XmlText(adm, "clickUrl"), bid_id);
    const std::string impression = Target(XmlText(adm, "beacon"), bid_id);
    ASSERT_EQ(impression.rfind("/imp_url?", 0), 0u) << impression;
    const int64_t rows_before = PriceRows();

    EXPECT_EQ(server.Curl(protocol, "GET", billing).status, 200);
    auto clicked = server.Curl(protocol, "GET", click);
    EXPECT_EQ(clicked.status, 303);
    EXPECT_EQ(clicked.headers["location"], "https://alpine.example/spring");
    auto shown = server.Curl(protocol, "GET", impression);
    EXPECT_EQ(shown.status, 200);
    EXPECT_EQ(shown.body, "");

    EXPECT_EQ(Counter(bid_id, "win_notice"), 1);
    EXPECT_DOUBLE_EQ(Counter(bid_id, "price"), 1.5);
    EXPECT_DOUBLE_EQ(Counter(bid_id, "adminshare"), 0.15);  // the demo exchange's share is 10 percent
    EXPECT_EQ(Counter(bid_id, "click"), 1);
    EXPECT_EQ(Counter(bid_id, "impression"), 1);
    EXPECT_EQ(NoticeCount("qvwinnotice_", bid_id), 1);

    std::string ad_id, datetime;
    double price = -1;
    ASSERT_FALSE(static_cast<bool>(
        qvdb::DbQueryRow("SELECT ad_id, price, datetime FROM rv_qorv_data_dsp_prices ORDER BY id DESC LIMIT 1")
            .Scan(ad_id, price, datetime)));
    EXPECT_EQ(PriceRows(), rows_before + 1);
    EXPECT_EQ(ad_id, "121");
    EXPECT_EQ(price, 1.5);
    std::tm written{};
    ASSERT_NE(strptime(datetime.c_str(), "%Y-%m-%d %H:%M:%S", &written), nullptr) << datetime;
    EXPECT_LT(std::abs(static_cast<double>(timegm(&written) - std::time(nullptr))), 120.0) << datetime << " is not UTC";

    int64_t adid = 0, campaignid = 0;
    std::string synced_bid;
    ASSERT_FALSE(static_cast<bool>(
        qvdb::DbQueryRow("SELECT adid, bidid, campaignid FROM rv_qv_dsp_cookie_sync WHERE cookieid = ?", viewer)
            .Scan(adid, synced_bid, campaignid)));
    EXPECT_EQ(adid, 121);
    EXPECT_EQ(synced_bid, bid_id);
    EXPECT_EQ(campaignid, 111);

    // The same billing notice again, and one whose signature was changed, count nothing.
    EXPECT_EQ(server.Curl(protocol, "GET", billing).status, 200);
    std::string forged = billing;
    forged[forged.size() - 1] = forged.back() == '0' ? '1' : '0';
    EXPECT_EQ(server.Curl(protocol, "GET", forged).status, 200);
    EXPECT_EQ(Counter(bid_id, "win_notice"), 1);
    EXPECT_EQ(NoticeCount("qvwinnotice_", bid_id), 1);
    EXPECT_EQ(PriceRows(), rows_before + 1);

    EXPECT_EQ(server.Curl(protocol, "GET", loss).status, 200);
    EXPECT_EQ(Counter(bid_id, "loss_notice"), 1);
    EXPECT_EQ(NoticeCount("qvlossnotice_", bid_id), 1);
    auto win = server.Curl(protocol, "GET", Target(JsonText(bid.body, "nurl"), bid_id));
    EXPECT_EQ(win.status, 200);
    EXPECT_EQ(win.body, "");
  }
  std::string log = server.log_text();
  EXPECT_NE(log.find("Win Notice Inserted"), std::string::npos);
  EXPECT_NE(log.find("Billing notice whose signature does not match its bid id: nothing recorded"), std::string::npos);
}

// Two campaigns of the test's own banner size: the demo exchange's bids lead with ad 990012 (the higher revenue);
// a second exchange sees only ad 990011. A viewer who clicked ad 990011 in a bid of the second exchange gets it
// from the demo exchange too.
TEST_F(TrackingE2eTest, TheViewersNextBidPrefersTheClickedAd) {
  LoadDemo();
  const std::string exchange = "e2e-track-" + qvextrafunc::RandToken(4);
  ASSERT_FALSE(static_cast<bool>(qvdb::DbQuery("INSERT INTO rv_qv_dsp (dsp_portal_name, auth_key, status, "
                                               "web_response_type) VALUES (?, 'key-2', 1, 'xml')",
                                               exchange)
                                     .err));
  int64_t second = 0;
  ASSERT_FALSE(
      static_cast<bool>(qvdb::DbQueryRow("SELECT id FROM rv_qv_dsp WHERE dsp_portal_name = ?", exchange).Scan(second)));
  const std::string both = "1," + std::to_string(second);
  ASSERT_FALSE(static_cast<bool>(
      qvdb::DbQuery("INSERT INTO rv_campaigns (campaignid, clientid, compiledlimitation, revenue, revenue_type, "
                    "weight, is_pmp_enabled, deal_id, status, budget_status, selected_dsp) VALUES "
                    "(990010, 102, '', 11, 1, 1, 0, '', 0, 0, ?), (990020, 101, '', 13, 1, 1, 0, '', 0, 0, '1') "
                    "ON DUPLICATE KEY UPDATE selected_dsp = VALUES(selected_dsp), revenue = VALUES(revenue)",
                    both)
          .err));
  ASSERT_FALSE(static_cast<bool>(
      qvdb::DbQuery("INSERT INTO rv_banners (bannerid, campaignid, storagetype, filename, width, height, weight, url, "
                    "status) VALUES (990011, 990010, 'web', 'b.jpg', 301, 251, 1, 'https://b.example/', 0), "
                    "(990012, 990020, 'web', 'a.jpg', 301, 251, 1, 'https://a.example/', 0) "
                    "ON DUPLICATE KEY UPDATE width = VALUES(width), height = VALUES(height)")
          .err));
  ServerProcess server;
  ASSERT_TRUE(server.Start()) << server.stderr_text();
  for (const char* protocol : kProtocols) {
    SCOPED_TRACE(protocol);
    const std::string viewer = "viewer-" + qvextrafunc::RandToken(6);
    auto first = server.Curl(protocol, "POST", "/dsp_request?dsp=" + exchange + "&secret_key=key-2",
                             {"--data-binary", BidRequest(viewer, 301, 251)});
    ASSERT_NE(first.body.find("\"adid\":\"990011\""), std::string::npos) << first.body;
    const std::string bid_id = JsonText(first.body, "bidid");
    auto clicked = server.Curl(protocol, "GET", Target(XmlText(JsonText(first.body, "adm"), "clickUrl"), bid_id));
    EXPECT_EQ(clicked.status, 303);
    EXPECT_EQ(clicked.headers["location"], "https://b.example/");
    // The first bid cached "no preference" for this viewer for a minute; the test does not wait it out.
    auto cleared = testsupport::RunCommand({"redis-cli", "-p", std::getenv("QV_REDIS_PORT"), "DEL", "cs:" + viewer});
    ASSERT_EQ(cleared.exit_status, 0) << cleared.err;

    auto next = server.Curl(protocol, "POST", "/dsp_request?dsp=demo-exchange&secret_key=demo-secret",
                            {"--data-binary", BidRequest(viewer, 301, 251)});
    EXPECT_NE(next.body.find("\"adid\":\"990011\""), std::string::npos) << next.body;
    auto other = server.Curl(protocol, "POST", "/dsp_request?dsp=demo-exchange&secret_key=demo-secret",
                             {"--data-binary", BidRequest(viewer + "-other", 301, 251)});
    EXPECT_NE(other.body.find("\"adid\":\"990012\""), std::string::npos) << other.body;
  }
}

TEST_F(TrackingE2eTest, AClickLeadsOnlyToItsBannersLandingPage) {
  const std::string landing = "https://shop.example/a?x=1&y=2#top";
  ASSERT_FALSE(static_cast<bool>(
      qvdb::DbQuery("INSERT INTO rv_banners (bannerid, campaignid, storagetype, url, status) VALUES (990001, 111, "
                    "'web', ?, 0) ON DUPLICATE KEY UPDATE url = VALUES(url)",
                    landing)
          .err));
  ServerProcess server;
  ASSERT_TRUE(server.Start()) << server.stderr_text();
  const std::pair<std::string, bool> cases[] = {
      {landing, true},
      {"https://shop.example/a?x=1", false},  // not the banner's page
      {"//evil.example", false},
      {"javascript:alert(1)", false},
      {"https://shop.example/\r\nSet-Cookie: a=b", false},
      {"", false},
  };
  for (const char* protocol : kProtocols) {
    for (const auto& [oadest, redirects] : cases) {
      auto r = server.Curl(protocol, "GET",
                           "/click_url?bannerid=990001&zoneid=0&oadest=" + Encoded(oadest) +
                               "&bidid=25aaaaaaaaaaaaaaaaaaaaaaaa_20213970&cookieid=c-990001&campaignid=111");
      EXPECT_EQ(r.status, redirects ? 303 : 400) << protocol << " " << oadest;
      if (redirects) {
        EXPECT_EQ(r.headers["location"], landing);
      } else {
        EXPECT_EQ(r.headers.count("location"), 0u) << oadest;
      }
    }
  }
  EXPECT_NE(server.log_text().find("Error in updating click count in Mongodb"), std::string::npos);
}

TEST_F(TrackingE2eTest, PixelCountsEachCallOnceAndKeepsTheStoredCookieId) {
  ServerProcess server;
  ASSERT_TRUE(server.Start()) << server.stderr_text();
  for (const char* protocol : kProtocols) {
    SCOPED_TRACE(protocol);
    const std::string viewer = "alpha-" + qvextrafunc::RandToken(6);
    const std::pair<std::string, int> calls[] = {{"red", 1}, {"blue", 2}, {"red", 3}};
    for (const auto& [cookie, count] : calls) {
      auto r = server.Curl(protocol, "GET", "/dmp_pixel?campaignid=5&Dmp_id=" + cookie + "&viewerid=" + viewer);
      EXPECT_EQ(r.status, 200);
      EXPECT_EQ(r.headers["content-type"], "image/gif");
      EXPECT_EQ(r.headers["content-length"], "43");
      EXPECT_EQ(r.body.size(), 43u);
      EXPECT_EQ(r.body.substr(0, 6), "GIF89a");
      EXPECT_EQ(r.headers["set-cookie"].rfind("dmp=red; Expires=", 0), 0u) << r.headers["set-cookie"];
      int64_t stored_count = 0, rows = 0;
      std::string stored_cookie;
      ASSERT_FALSE(static_cast<bool>(
          qvdb::DbQueryRow("SELECT count, cookieid, campaignid FROM qorv_dmp_track WHERE viewer_id = ?", viewer)
              .Scan(stored_count, stored_cookie, rows)));
      EXPECT_EQ(stored_count, count) << cookie;
      EXPECT_EQ(stored_cookie, "red");
      EXPECT_EQ(rows, 5);  // the campaign id of the row
    }
    auto anonymous = server.Curl(protocol, "GET", "/dmp_pixel?campaignid=5&Dmp_id=plain");
    EXPECT_EQ(anonymous.headers["set-cookie"].rfind("dmp=plain; Expires=", 0), 0u);

    auto sync = server.Curl(protocol, "GET", "/cookiesync?v=7&cookieid=abc");
    EXPECT_EQ(sync.status, 303);
    EXPECT_EQ(sync.headers["location"], "https://localhost:9090/cookiesync?v=7&put=abc&expire=30");
    auto encoded = server.Curl(protocol, "GET", "/cookiesync?v={ad_network_id}&cookieid=a%26b%20c", {"-g"});
    EXPECT_EQ(encoded.headers["location"],
              "https://localhost:9090/cookiesync?v=%7Bad_network_id%7D&put=a%26b%20c&expire=30");
  }
}

// With the one worker held by a call that waits on a stalled MariaDB and another queued behind it (answered at its
// wait limit, its job still queued until the worker takes it off), every further tracking call is answered at
// once as when its stores fail: notices and impressions 200 and empty, a click
// redirected when its landing page is already known (else 400), the pixel with the call's own cookie id.
TEST_F(TrackingE2eTest, CallsThatNoWorkerCanStartInTimeGetTheirStoreFailureAnswerAtOnce) {
  using Clock = std::chrono::steady_clock;
  const std::string landing = "https://shop.example/shed";
  ASSERT_FALSE(static_cast<bool>(
      qvdb::DbQuery("INSERT INTO rv_banners (bannerid, campaignid, storagetype, url, status) VALUES (990003, 111, "
                    "'web', ?, 0) ON DUPLICATE KEY UPDATE url = VALUES(url)",
                    landing)
          .err));
  testsupport::HoldingProxy mysql("127.0.0.1:" + std::string(std::getenv("QV_MYSQL_PORT")), "");
  ASSERT_TRUE(mysql.ok());
  const std::string port = mysql.address().substr(mysql.address().rfind(':') + 1);
  ServerProcess server({{"QV_MYSQL_PORT", port},
                        {"QV_MYSQL_IO_TIMEOUT_MS", "15000"},
                        {"QV_MYSQL_REQUEST_TIMEOUT_MS", "15000"},
                        {"QV_MYSQL_CONNECT_TIMEOUT_MS", "15000"},  // a new connection's handshake is held too
                        {"QV_WORKER_THREADS", "1"},
                        {"QV_WORKER_QUEUE", "1"}});
  ASSERT_TRUE(server.Start()) << server.stderr_text();
  const std::string click = "/click_url?bannerid=990003&zoneid=0&oadest=" + Encoded(landing) +
                            "&bidid=25aaaaaaaaaaaaaaaaaaaaaaaa_20213970&cookieid=c-990003&campaignid=111";
  ASSERT_EQ(server.Curl("--http2", "GET", click).status, 303) << "the landing page is known before the stall";

  mysql.Hold();
  std::vector<std::thread> held;
  for (int i = 0; i < 2; ++i) {  // the first takes the worker, the second fills the queue
    held.emplace_back([&server, i] {
      server.Curl("--http2", "GET", "/dmp_pixel?campaignid=5&Dmp_id=held&viewerid=held-" + std::to_string(i),
                  {"--max-time", "20"});
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  const Clock::time_point start = Clock::now();
  for (const char* protocol : kProtocols) {
    SCOPED_TRACE(protocol);
    for (const char* notice : {"/billing_notice?bidid=25x_1&price=1", "/loss_notice?bidid=25x_1", "/imp_url?bidid=x"}) {
      auto r = server.Curl(protocol, "GET", notice);
      EXPECT_EQ(r.status, 200) << notice;
      EXPECT_EQ(r.body, "") << notice;
    }
    auto known = server.Curl(protocol, "GET", click);
    EXPECT_EQ(known.status, 303);
    EXPECT_EQ(known.headers["location"], landing);
    EXPECT_EQ(server.Curl(protocol, "GET", "/click_url?bannerid=990004&oadest=" + Encoded(landing)).status, 400)
        << "a landing page not known yet cannot be read";
    auto pixel = server.Curl(protocol, "GET", "/dmp_pixel?campaignid=5&Dmp_id=own&viewerid=shed");
    EXPECT_EQ(pixel.status, 200);
    EXPECT_EQ(pixel.body.size(), 43u);
    EXPECT_EQ(pixel.headers["set-cookie"].rfind("dmp=own; Expires=", 0), 0u) << pixel.headers["set-cookie"];
  }
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(14)) << "answered while the worker was still held";
  mysql.Release();
  for (std::thread& t : held) t.join();
}

// With the only worker held for as long as MariaDB stalls and room in the queue, a bid request and a tracking call
// that wait for the worker are answered as soon as their wait passes its limit, with what their store failure
// gives, however long the worker stays held. Once it is free, the held call completes and the shed calls never
// run: their rows are never written.
TEST_F(TrackingE2eTest, QueuedCallsAreShedAtTheirWaitLimitWhileTheWorkerStaysHeld) {
  using Clock = std::chrono::steady_clock;
  LoadDemo();
  testsupport::HoldingProxy mysql("127.0.0.1:" + std::string(std::getenv("QV_MYSQL_PORT")), "");
  ASSERT_TRUE(mysql.ok());
  const std::string port = mysql.address().substr(mysql.address().rfind(':') + 1);
  ServerProcess server({{"QV_MYSQL_PORT", port},
                        {"QV_MYSQL_IO_TIMEOUT_MS", "60000"},
                        {"QV_MYSQL_REQUEST_TIMEOUT_MS", "60000"},
                        // The held call may open a connection of its own: its handshake is held as well.
                        {"QV_MYSQL_CONNECT_TIMEOUT_MS", "60000"},
                        {"QV_WORKER_THREADS", "1"},
                        {"QV_WORKER_QUEUE", "64"}});
  ASSERT_TRUE(server.Start()) << server.stderr_text();
  const std::string run = qvextrafunc::RandToken(6);
  auto rows_of = [](const std::string& viewer) {
    int64_t rows = -1;
    EXPECT_FALSE(static_cast<bool>(
        qvdb::DbQueryRow("SELECT COUNT(*) FROM qorv_dmp_track WHERE viewer_id = ?", viewer).Scan(rows)));
    return rows;
  };

  mysql.Hold();
  ServerProcess::HttpResult held;
  std::atomic<bool> held_answered{false};
  std::thread holder([&] {
    held =
        server.Curl("--http2", "GET", "/dmp_pixel?campaignid=5&Dmp_id=held&viewerid=held-" + run, {"--max-time", "60"});
    held_answered = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // it reaches the worker and waits on MariaDB
  std::vector<std::string> shed_viewers;
  for (const char* protocol : kProtocols) {
    SCOPED_TRACE(protocol);
    Clock::time_point start = Clock::now();
    auto bid =
        server.Curl(protocol, "POST", "/dsp_request?dsp=demo-exchange&secret_key=demo-secret",
                    {"--max-time", "30", "--data-binary", "@" QV_SOURCE_DIR "/db/samples/banner_request_25.json"});
    EXPECT_EQ(bid.status, 200);
    EXPECT_EQ(bid.body, "{\"nbr\":1}\n");
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2)) << "the bid waited for the held worker";

    shed_viewers.push_back("shed-" + run + protocol);
    start = Clock::now();
    auto pixel = server.Curl(protocol, "GET", "/dmp_pixel?campaignid=5&Dmp_id=own&viewerid=" + shed_viewers.back(),
                             {"--max-time", "30"});
    EXPECT_EQ(pixel.status, 200);
    EXPECT_EQ(pixel.body.size(), 43u);
    EXPECT_EQ(pixel.headers["set-cookie"].rfind("dmp=own; Expires=", 0), 0u) << pixel.headers["set-cookie"];
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2)) << "the pixel waited for the held worker";
  }
  EXPECT_FALSE(held_answered) << "the first call is still held";

  mysql.Release();
  holder.join();
  EXPECT_EQ(held.status, 200);
  EXPECT_EQ(held.headers["set-cookie"].rfind("dmp=held; Expires=", 0), 0u) << held.headers["set-cookie"];
  EXPECT_EQ(rows_of("held-" + run), 1) << "the held call completes";
  // The worker has taken the shed calls off its queue by the time a later call gets through to it.
  EXPECT_EQ(server.Curl("--http2", "GET", "/dmp_pixel?campaignid=5&Dmp_id=later&viewerid=later-" + run).status, 200);
  EXPECT_EQ(rows_of("later-" + run), 1);
  for (const std::string& viewer : shed_viewers) EXPECT_EQ(rows_of(viewer), 0) << viewer << " ran after its answer";
}

}  // namespace
