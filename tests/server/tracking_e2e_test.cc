// The tracking routes through the built server against the local stores, over HTTP/1.1 and HTTP/2: a real bid
// of the demo exchange followed by its billing, click, impression and loss URLs; billing and loss notices sent
// again, for impressions not bid on, above the bid's price, while a store is away or no worker is free; the
// short billing URLs of a two-impression answer; the click redirect rule; the DMP pixel and the cookie-sync
// redirect; the answers of calls that no worker can start in time.
#include <gtest/gtest.h>

#include <bson/bson.h>

#include <algorithm>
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
#include "qvmarkup/click_signature.h"
#include "qvmarkup/escape.h"
#include "qvmongo/connection.h"
#include "qvmongo/stamp.h"
#include "support/demo_data.h"
#include "support/holding_proxy.h"
#include "support/server_process.h"
#include "support/store_testing.h"
#include "support/tcp_relay.h"

namespace {

using testsupport::ReadSample;
using testsupport::ServerProcess;

const char* const kProtocols[] = {"--http1.1", "--http2"};

// The JSON string whose text begins right after the first `opening` in `json`, with its escapes undone (the bid
// answers escape "&").
std::string JsonStringAfter(const std::string& json, const std::string& opening) {
  size_t at = json.find(opening);
  if (at == std::string::npos) return "";
  std::string out;
  for (size_t i = at + opening.size(); i < json.size() && json[i] != '"'; ++i) {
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

// The text of the JSON string member `name` in `json`.
std::string JsonText(const std::string& json, const std::string& name) {
  return JsonStringAfter(json, "\"" + name + "\":\"");
}

// The content of the first CDATA section inside the XML element `tag` in `xml`.
std::string CdataIn(const std::string& xml, const std::string& tag) {
  size_t begin = xml.find("<" + tag + ">");
  if (begin == std::string::npos) return "";
  begin = xml.find("<![CDATA[", begin);
  if (begin == std::string::npos) return "";
  begin += 9;
  return xml.substr(begin, xml.find("]]>", begin) - begin);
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

// Every text of the JSON string members `name` in `json`, in order.
std::vector<std::string> JsonTexts(const std::string& json, const std::string& name) {
  std::vector<std::string> texts;
  for (size_t at = 0; (at = json.find("\"" + name + "\":\"", at)) != std::string::npos; ++at) {
    texts.push_back(JsonText(json.substr(at), name));
  }
  return texts;
}

// The first number member "price" of `json` (a bid's price), or -1.
double BidPrice(const std::string& json) {
  size_t at = json.find("\"price\":");
  return at == std::string::npos ? -1 : std::stod(json.substr(at + 8));
}

// Our own URL as a target on the test server (its port is the server's own), the exchange's macros filled in: by
// default the auction price 0.5 (CPM, below every bid's price) for impression 1.
std::string Target(std::string url, const std::string& bid_id, const std::string& impid = "1",
                   const std::string& price = "0.5") {
  const std::string base = "https://localhost:";
  EXPECT_EQ(url.rfind(base, 0), 0u) << url;
  url.erase(0, url.find('/', base.size()));
  const std::pair<std::string, std::string> macros[] = {{"${AUCTION_ID}", "auction-1"},   {"${AUCTION_BID_ID}", bid_id},
                                                        {"${AUCTION_PRICE}", price},      {"${AUCTION_IMP_ID}", impid},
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

// `target` with the value of its query key `key` replaced by `value` (encoded).
std::string WithQueryValue(std::string target, const std::string& key, const std::string& value) {
  size_t at = target.find("&" + key + "=");
  if (at == std::string::npos) at = target.find("?" + key + "=");
  EXPECT_NE(at, std::string::npos) << key << " in " << target;
  if (at == std::string::npos) return target;
  at += key.size() + 2;
  target.replace(at, target.find('&', at) == std::string::npos ? std::string::npos : target.find('&', at) - at,
                 Encoded(value));
  return target;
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

  // The price rows of `bid_id`: how many, and the sum of their prices.
  std::pair<int64_t, double> PriceRowsOf(const std::string& bid_id) {
    int64_t count = -1;
    double sum = -1;
    (void)qvdb::DbQueryRow("SELECT COUNT(*), COALESCE(SUM(price), 0) FROM rv_qorv_data_dsp_prices WHERE bidid = ?",
                           bid_id)
        .Scan(count, sum);
    return {count, sum};
  }

  // Adds an active exchange account `name` with `key` (admin share 10, image-ad XML); returns its id.
  int64_t AddExchange(const std::string& name, const std::string& key) {
    EXPECT_FALSE(static_cast<bool>(qvdb::DbQuery("INSERT INTO rv_qv_dsp (dsp_portal_name, auth_key, status, "
                                                 "admin_share, web_response_type) VALUES (?, ?, 1, 10, 'xml')",
                                                 name, key)
                                       .err));
    int64_t id = 0;
    EXPECT_FALSE(static_cast<bool>(
        qvdb::DbQueryRow("SELECT MAX(id) FROM rv_qv_dsp WHERE dsp_portal_name = ? AND auth_key = ?", name, key)
            .Scan(id)));
    return id;
  }

  // Waits (up to 20 s) until the response record of `bid_id` is stored: it is written after the answer.
  bool ResponseStored(const std::string& bid_id) {
    for (int i = 0; i < 200; ++i) {
      if (Counter(bid_id, "win_notice") >= 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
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

    EXPECT_EQ(server.Curl(protocol, "GET", billing).status, 200);
    auto clicked = server.Curl(protocol, "GET", click);
    EXPECT_EQ(clicked.status, 303);
    EXPECT_EQ(clicked.headers["location"], "https://alpine.example/spring");
    auto shown = server.Curl(protocol, "GET", impression);
    EXPECT_EQ(shown.status, 200);
    EXPECT_EQ(shown.body, "");

    EXPECT_EQ(Counter(bid_id, "win_notice"), 1);
    EXPECT_DOUBLE_EQ(Counter(bid_id, "price"), 0.0005);
    EXPECT_DOUBLE_EQ(Counter(bid_id, "adminshare"), 0.00005);  // the demo exchange's share is 10 percent
    EXPECT_EQ(Counter(bid_id, "click"), 1);
    EXPECT_EQ(Counter(bid_id, "impression"), 1);
    EXPECT_EQ(NoticeCount("qvwinnotice_", bid_id), 1);

    std::string ad_id, datetime;
    double price = -1;
    ASSERT_FALSE(static_cast<bool>(
        qvdb::DbQueryRow("SELECT ad_id, price, datetime FROM rv_qorv_data_dsp_prices WHERE bidid = ?", bid_id)
            .Scan(ad_id, price, datetime)));
    EXPECT_EQ(PriceRowsOf(bid_id).first, 1);
    EXPECT_EQ(ad_id, "121");
    EXPECT_EQ(price, 0.0005);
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
    EXPECT_EQ(PriceRowsOf(bid_id).first, 1);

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

// What one billing or loss notice of a fresh bid of the demo exchange does, over both protocols: sent once, sent
// again, for an impression not bid on, above the bid's price, while MongoDB or MariaDB is away (503, and the
// copies the exchange then sends complete it once the store is back) and while no worker is free (503, likewise).
// MariaDB and MongoDB are reached through relays that can take them away; MariaDB also through a proxy that can
// hold the worker.
TEST_F(TrackingE2eTest, EachNoticeCountsOnceForAnImpressionBidOnAtMostAtItsBidPrice) {
  LoadDemo();
  testsupport::HoldingProxy held_mysql("127.0.0.1:" + std::string(std::getenv("QV_MYSQL_PORT")), "");
  ASSERT_TRUE(held_mysql.ok());
  testsupport::TcpRelay mysql(std::stoi(held_mysql.address().substr(held_mysql.address().rfind(':') + 1)));
  testsupport::TcpRelay mongo(std::stoi(config_.mongo.host.substr(config_.mongo.host.rfind(':') + 1)));
  ASSERT_NE(mysql.port(), 0);
  ASSERT_NE(mongo.port(), 0);
  ServerProcess server({{"QV_MYSQL_PORT", std::to_string(mysql.port())},
                        {"QV_MONGO_HOST", "127.0.0.1:" + std::to_string(mongo.port())},
                        {"QV_MYSQL_IO_TIMEOUT_MS", "15000"},
                        {"QV_MYSQL_CONNECT_TIMEOUT_MS", "15000"},  // a held call's new connection waits too
                        {"QV_WORKER_THREADS", "1"},
                        {"QV_WORKER_QUEUE", "1"}});
  ASSERT_TRUE(server.Start()) << server.stderr_text();

  enum class Away { kNothing, kMongo, kMysql, kWorker };
  struct Row {
    const char* what;
    bool loss;            // the loss URL, else the billing URL
    std::string impid;    // filled into the impression id macro
    double price_of_bid;  // the auction price as a multiple of the bid's price
    int sends;
    Away away;  // taken away for the first send, and back before the copies
    int first_status;
    int counted;  // win_notice or loss_notice afterwards
    int rows;     // price rows afterwards
  };
  const Row rows[] = {
      {"billed once", false, "1", 0.5, 1, Away::kNothing, 200, 1, 1},
      {"sent twice", false, "1", 0.5, 2, Away::kNothing, 200, 1, 1},
      {"impression not bid on", false, "2", 0.5, 1, Away::kNothing, 200, 0, 0},
      {"1000 times the bid's price", false, "1", 1000, 1, Away::kNothing, 200, 1, 1},
      {"MongoDB stopped", false, "1", 0.5, 1, Away::kMongo, 503, 1, 1},
      {"MariaDB stopped", false, "1", 0.5, 1, Away::kMysql, 503, 1, 1},
      {"no worker free", false, "1", 0.5, 1, Away::kWorker, 503, 1, 1},
      {"loss notice replayed", true, "1", 0.5, 3, Away::kNothing, 200, 1, 0},
  };
  for (const char* protocol : kProtocols) {
    // Every bid first: a request while a store is away would get no bid.
    std::vector<std::string> answers;
    for (size_t i = 0; i < std::size(rows); ++i) {
      auto bid = server.Curl(protocol, "POST", "/dsp_request?dsp=demo-exchange&secret_key=demo-secret",
                             {"--data-binary", BidRequest("viewer-" + qvextrafunc::RandToken(6))});
      ASSERT_NE(bid.body.find("\"burl\""), std::string::npos) << protocol << " " << bid.body;
      answers.push_back(bid.body);
    }
    for (size_t i = 0; i < std::size(rows); ++i) {
      const Row& row = rows[i];
      SCOPED_TRACE(std::string(protocol) + " " + row.what);
      const std::string bid_id = JsonText(answers[i], "bidid");
      const double bid_price = BidPrice(answers[i]);
      ASSERT_GT(bid_price, 0.5);
      ASSERT_TRUE(ResponseStored(bid_id));
      const std::string notice = Target(JsonText(answers[i], row.loss ? "lurl" : "burl"), bid_id, row.impid,
                                        std::to_string(bid_price * row.price_of_bid));
      std::vector<std::thread> holders;
      switch (row.away) {
        case Away::kNothing:
          break;
        case Away::kMongo:
          mongo.Refuse();
          break;
        case Away::kMysql:
          mysql.Refuse();
          break;
        case Away::kWorker: {
          held_mysql.Hold();
          // The first takes the worker (it is held once MariaDB holds its statement), the second fills the queue;
          // a notice queued instead of it is shed at its wait limit all the same.
          const int held_before = held_mysql.held();
          for (int h = 0; h < 2; ++h) {
            const std::string viewer = "held-" + qvextrafunc::RandToken(6);
            holders.emplace_back([&server, viewer] {
              server.Curl("--http2", "GET", "/dmp_pixel?campaignid=5&Dmp_id=held&viewerid=" + viewer,
                          {"--max-time", "30"});
            });
            for (int wait = 0; h == 0 && wait < 200 && held_mysql.held() == held_before; ++wait) {
              std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            std::this_thread::sleep_for(std::chrono::seconds(1));
          }
          break;
        }
      }
      EXPECT_EQ(server.Curl(protocol, "GET", notice).status, row.first_status);
      mongo.Serve();
      mysql.Serve();
      held_mysql.Release();
      for (std::thread& holder : holders) holder.join();
      for (int sent = 1; sent < row.sends; ++sent) EXPECT_EQ(server.Curl(protocol, "GET", notice).status, 200);
      if (row.first_status != 200) {
        // The exchange sends it again until it is taken; the stores come back within the prober's pause.
        int status = 0;
        for (int attempt = 0; attempt < 150 && status != 200; ++attempt) {
          if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
          status = server.Curl(protocol, "GET", notice).status;
          EXPECT_TRUE(status == 200 || status == 503) << status;
        }
        EXPECT_EQ(status, 200);
        EXPECT_EQ(server.Curl(protocol, "GET", notice).status, 200) << "and once more, counting nothing";
      }
      EXPECT_EQ(Counter(bid_id, row.loss ? "loss_notice" : "win_notice"), row.counted);
      EXPECT_EQ(NoticeCount(row.loss ? "qvlossnotice_" : "qvwinnotice_", bid_id), row.counted);
      const auto [price_rows, price_sum] = PriceRowsOf(bid_id);
      EXPECT_EQ(price_rows, row.rows);
      if (!row.loss) {
        // Counted at the notice's price, but never above the bid's own.
        const double counted = row.counted * std::min(row.price_of_bid, 1.0) * bid_price / 1000;
        EXPECT_NEAR(Counter(bid_id, "price"), counted, 1e-9);
        EXPECT_NEAR(Counter(bid_id, "adminshare"), counted / 10, 1e-9);
        EXPECT_NEAR(price_sum, counted, 1e-9);
      }
    }
  }
  const std::string log = server.log_text();
  EXPECT_NE(log.find("Notice for an impression the answer did not bid on: nothing recorded"), std::string::npos);
  EXPECT_NE(log.find("Billing price above the bid's price: counted at the bid's price"), std::string::npos);
}

// The exchange that takes only the short billing URL fills in no impression id: each bid's URL names its own, so
// every impression of a two-impression answer is billed, once.
TEST_F(TrackingE2eTest, TheShortBillingUrlsOfATwoImpressionAnswerBillBothImpressions) {
  LoadDemo();
  const std::string key = "key-" + qvextrafunc::RandToken(4);
  const int64_t rubicon = AddExchange("Rubicon Project", key);
  ASSERT_GT(rubicon, 0);
  ASSERT_FALSE(static_cast<bool>(
      qvdb::DbQuery("INSERT INTO rv_campaigns (campaignid, clientid, compiledlimitation, revenue, revenue_type, "
                    "weight, is_pmp_enabled, deal_id, status, budget_status, selected_dsp) VALUES "
                    "(990030, 101, '', 11, 1, 1, 0, '', 0, 0, ?) "
                    "ON DUPLICATE KEY UPDATE selected_dsp = VALUES(selected_dsp)",
                    std::to_string(rubicon))
          .err));
  ASSERT_FALSE(static_cast<bool>(
      qvdb::DbQuery("INSERT INTO rv_banners (bannerid, campaignid, storagetype, filename, width, height, weight, url, "
                    "status) VALUES (990031, 990030, 'web', 'r.jpg', 302, 252, 1, 'https://r.example/', 0) "
                    "ON DUPLICATE KEY UPDATE width = VALUES(width), height = VALUES(height)")
          .err));
  ServerProcess server;
  ASSERT_TRUE(server.Start()) << server.stderr_text();
  const std::string request =
      R"({"id":"two-imps","imp":[{"id":"1","banner":{"w":302,"h":252}},{"id":"2","banner":{"w":302,"h":252}}],)"
      R"("site":{"id":"s"},"cur":["USD"]})";
  for (const char* protocol : kProtocols) {
    SCOPED_TRACE(protocol);
    auto bid = server.Curl(protocol, "POST", "/dsp_request?dsp=Rubicon%20Project&secret_key=" + key,
                           {"--data-binary", request});
    const std::string bid_id = JsonText(bid.body, "bidid");
    const std::vector<std::string> burls = JsonTexts(bid.body, "burl");
    ASSERT_EQ(burls.size(), 2u) << bid.body;
    EXPECT_EQ(JsonTexts(bid.body, "lurl").size(), 0u);
    ASSERT_TRUE(ResponseStored(bid_id));
    for (int round = 0; round < 2; ++round) {  // the second round counts nothing
      for (const std::string& burl : burls) EXPECT_EQ(server.Curl(protocol, "GET", Target(burl, bid_id)).status, 200);
    }
    EXPECT_EQ(Counter(bid_id, "win_notice"), 2);
    EXPECT_EQ(PriceRowsOf(bid_id).first, 2);
    // The impression id is signed: the first URL made to name the second impression counts nothing.
    std::string changed = Target(burls[0], bid_id);
    changed.replace(changed.find("&impid=1&"), 9, "&impid=3&");
    EXPECT_EQ(server.Curl(protocol, "GET", changed).status, 200);
    EXPECT_EQ(Counter(bid_id, "win_notice"), 2);
  }
  EXPECT_NE(server.log_text().find("Billing notice whose signature does not match its bid id: nothing recorded"),
            std::string::npos);
}

// Two campaigns of the test's own banner size: the demo exchange's bids lead with ad 990012 (the higher revenue);
// a second exchange sees only ad 990011. A viewer who clicked ad 990011 in a bid of the second exchange gets it
// from the demo exchange too.
TEST_F(TrackingE2eTest, TheViewersNextBidPrefersTheClickedAd) {
  LoadDemo();
  const std::string exchange = "e2e-track-" + qvextrafunc::RandToken(4);
  const int64_t second = AddExchange(exchange, "key-2");
  ASSERT_GT(second, 0);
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

// A 2.5 request of one impression with `media` (a video or audio object) for the demo exchange.
std::string MediaRequest(const std::string& media) {
  return R"({"id":"e2e-click","at":2,"imp":[{"id":"1",)" + media +
         R"(}],"site":{"domain":"news.example"},"device":{"ua":"Mozilla/5.0","ip":"203.0.113.7"},"user":{"buyeruid":"clicker"}})";
}

// Every click URL the bidder issues leads through the click endpoint to its landing page, whatever markup
// carries it: the image-ad XML of a banner, the link of a native object, the click-through of a linear VAST ad,
// of an overlay and of an audio ad's companion banner, and the CLICKURL macro of a 3.0 video bid.
TEST_F(TrackingE2eTest, EveryKindOfClickUrlLeadsToItsLandingPage) {
  LoadDemo();
  ServerProcess server;
  ASSERT_TRUE(server.Start()) << server.stderr_text();
  const std::string overlay3 =
      R"({"id":"e2e-click-3","at":2,"source":{"ds":"demo-signature-5b1f0c27"},"item":[{"id":"1","flr":0.5,)"
      R"("spec":{"placement":{"video":{"mime":["image/png"],"ctype":[7],"linear":2}}}}],)"
      R"("context":{"site":{"domain":"news.example"},"device":{"ua":"Mozilla/5.0","ip":"203.0.113.7"}}})";
  const struct {
    const char* kind;
    std::string request;
    bool v3;
    std::string (*click)(const std::string& adm_or_answer);  // the click URL out of the markup (3.0: the answer)
    const char* landing;
  } rows[] = {
      {"banner", BidRequest("clicker"), false, [](const std::string& adm) { return XmlText(adm, "clickUrl"); },
       "https://alpine.example/spring"},
      {"native", ReadSample("native_request_25.json"), false,
       [](const std::string& adm) { return JsonStringAfter(adm, R"("link":{"url":")"); },
       "https://roastery.example/beans"},
      {"VAST linear", ReadSample("video_request_25.json"), false,
       [](const std::string& adm) { return CdataIn(adm, "ClickThrough"); }, "https://alpine.example/trail"},
      {"VAST overlay", MediaRequest(R"("video":{"mimes":["image/png"],"protocols":[7],"linearity":2})"), false,
       [](const std::string& adm) { return CdataIn(adm, "NonLinearClickThrough"); }, "https://alpine.example/overlay"},
      {"VAST companion",
       MediaRequest(R"("audio":{"mimes":["audio/mp4"],"protocols":[11],)"
                    R"("companionad":[{"w":300,"h":250,"mimes":["image/jpeg"]}]})"),
       false, [](const std::string& adm) { return CdataIn(adm, "CompanionClickThrough"); },
       "https://alpine.example/spring"},
      {"3.0 CLICKURL of a video bid", overlay3, true,
       [](const std::string& answer) { return JsonStringAfter(answer, R"("key":"CLICKURL","value":")"); },
       "https://alpine.example/overlay"},
  };
  for (const char* protocol : kProtocols) {
    for (const auto& row : rows) {
      const std::string what = std::string(protocol) + " " + row.kind;
      std::vector<std::string> post = {"--data-binary", row.request};
      if (row.v3) post.insert(post.begin(), {"-H", "x-openrtb-version: 3.0"});
      auto bid = server.Curl(protocol, "POST", "/dsp_request?dsp=demo-exchange&secret_key=demo-secret", post);
      ASSERT_EQ(bid.status, 200) << what << ": " << bid.body;
      const std::string bid_id = JsonText(bid.body, "bidid");
      const std::string url = row.click(row.v3 ? bid.body : JsonText(bid.body, "adm"));
      ASSERT_NE(url.find("/click_url?"), std::string::npos) << what << ": " << bid.body;
      EXPECT_NE(url.find("&sig="), std::string::npos) << what << ": " << url;
      auto clicked = server.Curl(protocol, "GET", Target(url, bid_id));
      EXPECT_EQ(clicked.status, 303) << what << ": " << url;
      EXPECT_EQ(clicked.headers["location"], row.landing) << what;
      EXPECT_EQ(Counter(bid_id, "click"), 1) << what;
    }
  }
}

// The click URL of the linear VAST ad of the sample video request redirects to its click-through. The same URL
// with another landing page, bid id or banner id, or without its signature, is refused with 400: the click is
// not counted on either bid and no viewer's click preference is written, not even the one its cookieid names.
TEST_F(TrackingE2eTest, AClickIsRedirectedOnlyAsTheBidderIssuedIt) {
  LoadDemo();
  ServerProcess server;
  ASSERT_TRUE(server.Start()) << server.stderr_text();
  const std::string sample = ReadSample("video_request_25.json");
  // The cookie-sync rows a click of these bids could write, or one naming the forged viewer. Other tests write
  // this table at the same time, so only these rows are looked at.
  auto sync_rows = [](const std::string& viewer, const std::string(&bids)[2]) {
    int64_t rows = -1;
    EXPECT_FALSE(static_cast<bool>(
        qvdb::DbQueryRow("SELECT COUNT(*) FROM rv_qv_dsp_cookie_sync WHERE cookieid = ? OR bidid IN (?, ?)", viewer,
                         bids[0], bids[1])
            .Scan(rows)));
    return rows;
  };
  for (const char* protocol : kProtocols) {
    SCOPED_TRACE(protocol);
    // A viewer of its own: other tests click the sample's viewer at the same time.
    const std::string viewer = "viewer-" + qvextrafunc::RandToken(6);
    const std::string video = testsupport::With(sample, "viewer-demo-1", viewer);
    std::string bid_ids[2], clicks[2];
    for (int i = 0; i < 2; ++i) {
      auto bid = server.Curl(protocol, "POST", "/dsp_request?dsp=demo-exchange&secret_key=demo-secret",
                             {"--data-binary", video});
      ASSERT_EQ(bid.status, 200) << bid.body;
      ASSERT_NE(bid.body.find("\"adid\":\"131\""), std::string::npos) << bid.body;
      bid_ids[i] = JsonText(bid.body, "bidid");
      clicks[i] = Target(CdataIn(JsonText(bid.body, "adm"), "ClickThrough"), bid_ids[i]);
    }
    const std::string victim = "victim-" + qvextrafunc::RandToken(6);
    const std::string forged = WithQueryValue(clicks[0], "cookieid", victim);
    const std::pair<const char*, std::string> refused[] = {
        {"another landing page", WithQueryValue(forged, "oadest", "https://evil.example/")},
        {"another bid id", WithQueryValue(forged, "bidid", bid_ids[1])},
        {"another banner id", WithQueryValue(forged, "bannerid", "121")},
        {"no signature", forged.substr(0, forged.find("&sig="))},
    };
    for (const auto& [what, target] : refused) {
      auto r = server.Curl(protocol, "GET", target);
      EXPECT_EQ(r.status, 400) << what << ": " << target;
      EXPECT_EQ(r.headers.count("location"), 0u) << what;
    }
    EXPECT_EQ(Counter(bid_ids[0], "click"), 0);
    EXPECT_EQ(Counter(bid_ids[1], "click"), 0);
    EXPECT_EQ(sync_rows(victim, bid_ids), 0);

    auto clicked = server.Curl(protocol, "GET", clicks[0]);
    EXPECT_EQ(clicked.status, 303);
    EXPECT_EQ(clicked.headers["location"], "https://alpine.example/trail");
    EXPECT_EQ(Counter(bid_ids[0], "click"), 1);
    int64_t adid = 0;
    std::string synced_bid;
    ASSERT_FALSE(
        static_cast<bool>(qvdb::DbQueryRow("SELECT adid, bidid FROM rv_qv_dsp_cookie_sync WHERE cookieid = ?", viewer)
                              .Scan(adid, synced_bid)));
    EXPECT_EQ(adid, 131);
    EXPECT_EQ(synced_bid, bid_ids[0]);
  }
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
      EXPECT_TRUE(r.headers["set-cookie"].ends_with("; SameSite=None; Secure")) << r.headers["set-cookie"];
      int64_t stored_count = 0, rows = 0;
      std::string stored_cookie;
      ASSERT_FALSE(static_cast<bool>(
          qvdb::DbQueryRow("SELECT count, cookieid, campaignid FROM qorv_dmp_track WHERE viewer_id = ?", viewer)
              .Scan(stored_count, stored_cookie, rows)));
      EXPECT_EQ(stored_count, count) << cookie;
      EXPECT_EQ(stored_cookie, "red");
      EXPECT_EQ(rows, 5);  // the campaign id of the row
    }
    // A known viewer's call without a cookie id gets the stored one back and counts nothing.
    auto bare = server.Curl(protocol, "GET", "/dmp_pixel?campaignid=5&viewerid=" + viewer);
    EXPECT_EQ(bare.headers["set-cookie"].rfind("dmp=red; Expires=", 0), 0u) << bare.headers["set-cookie"];
    int64_t stored_count = 0;
    ASSERT_FALSE(static_cast<bool>(
        qvdb::DbQueryRow("SELECT count FROM qorv_dmp_track WHERE viewer_id = ?", viewer).Scan(stored_count)));
    EXPECT_EQ(stored_count, 3);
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

// Simultaneous first calls of one viewer, each with a cookie id of its own, make one row that counts them all,
// and every call gets back the one cookie id stored in it.
TEST_F(TrackingE2eTest, SimultaneousFirstPixelCallsOfAViewerMakeOneRowAndShareOneCookie) {
  // Every call waits for a worker however slow the machine is (a sanitizer build, a loaded one): a call shed at
  // the usual wait limit gets its own cookie id back and counts nothing, which is another test's subject.
  ServerProcess server(std::map<std::string, std::string>{{"QV_WORKER_QUEUE_WAIT_MS", "10000"}});
  ASSERT_TRUE(server.Start()) << server.stderr_text();
  constexpr int kCalls = 24;
  for (const char* protocol : kProtocols) {
    SCOPED_TRACE(protocol);
    const std::string viewer = "racer-" + qvextrafunc::RandToken(6);
    std::vector<std::string> cookies(kCalls);
    std::vector<std::thread> calls;
    std::atomic<int> ready{0};
    for (int i = 0; i < kCalls; ++i) {
      calls.emplace_back([&, i] {
        ready.fetch_add(1);
        while (ready.load() < kCalls) std::this_thread::yield();
        auto r = server.Curl(protocol, "GET",
                             "/dmp_pixel?campaignid=5&Dmp_id=c" + std::to_string(i) + "&viewerid=" + viewer);
        EXPECT_EQ(r.status, 200);
        cookies[i] = r.headers["set-cookie"].substr(0, r.headers["set-cookie"].find(';'));
      });
    }
    for (std::thread& t : calls) t.join();
    for (const std::string& cookie : cookies) EXPECT_EQ(cookie, cookies[0]);
    int64_t rows = 0, count = 0;
    std::string stored;
    ASSERT_FALSE(static_cast<bool>(
        qvdb::DbQueryRow("SELECT COUNT(*), SUM(count), MAX(cookieid) FROM qorv_dmp_track WHERE viewer_id = ?", viewer)
            .Scan(rows, count, stored)));
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(count, kCalls);
    EXPECT_EQ(cookies[0], "dmp=" + stored);
  }
}

// With the one worker held by a call that waits on a stalled MariaDB and another queued behind it (answered at its
// wait limit, its job still queued until the worker takes it off), every further tracking call is answered at
// once as when its stores fail: notices 503 and impressions 200, both empty, a signed click redirected uncounted
// (an unsigned one 400), the pixel with the call's own cookie id.
TEST_F(TrackingE2eTest, CallsThatNoWorkerCanStartInTimeGetTheirStoreFailureAnswerAtOnce) {
  using Clock = std::chrono::steady_clock;
  const std::string landing = "https://shop.example/shed";
  const std::string shed_bid = "25aaaaaaaaaaaaaaaaaaaaaaaa_20213970";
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
  const std::string unsigned_click = "/click_url?bannerid=990003&zoneid=0&oadest=" + Encoded(landing) +
                                     "&bidid=" + shed_bid + "&cookieid=c-990003&campaignid=111";
  const std::string click =
      unsigned_click + "&sig=" + qvmarkup::ClickSignature(testsupport::kTestNoticeSecret, "990003", landing, shed_bid);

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
    // A notice not recorded is sent again by the exchange; an impression has no one to send it again.
    const std::pair<const char*, int> calls[] = {
        {"/billing_notice?bidid=25x_1&price=1", 503}, {"/loss_notice?bidid=25x_1", 503}, {"/imp_url?bidid=x", 200}};
    for (const auto& [call, status] : calls) {
      auto r = server.Curl(protocol, "GET", call);
      EXPECT_EQ(r.status, status) << call;
      EXPECT_EQ(r.body, "") << call;
    }
    auto signed_click = server.Curl(protocol, "GET", click);
    EXPECT_EQ(signed_click.status, 303);
    EXPECT_EQ(signed_click.headers["location"], landing);
    EXPECT_EQ(server.Curl(protocol, "GET", unsigned_click).status, 400);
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
