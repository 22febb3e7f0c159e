// POST /dsp_request through the built server against the local stores: answers over both protocols, the
// no-account answer, the exchange login, a store that is down, a refused version header, an answer that does
// not wait for its response record, an orderly stop under load and a MongoDB outage under load that lose nothing.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "qvdb/qvdb.h"
#include "qvextrafunc/random.h"
#include "support/bid_records.h"
#include "support/eventually.h"
#include "support/holding_proxy.h"
#include "support/server_process.h"
#include "support/store_testing.h"
#include "support/tcp_relay.h"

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
    ASSERT_FALSE(
        static_cast<bool>(qvdb::DbQuery("INSERT INTO rv_qv_dsp (dsp_portal_name, auth_key, status, web_response_type) "
                                        "VALUES (?, ?, 1, 'xml')",
                                        exchange_, "key-1")
                              .err));
  }

  std::string Target(const std::string& key) const { return "/dsp_request?dsp=" + exchange_ + "&secret_key=" + key; }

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

    auto version =
        server.Curl(protocol, "POST", Target("key-1"), {"-H", "x-openrtb-version: 2.6", "--data-binary", kRequest});
    EXPECT_EQ(version.status, 400);
    EXPECT_EQ(version.body, "{\"nbr\":2}\n");

    auto invalid = server.Curl(protocol, "POST", Target("key-1"), {"--data-binary", R"({"id":"r1","imp":[]})"});
    EXPECT_EQ(invalid.status, 200);
    EXPECT_EQ(invalid.body, "{\"nbr\":2}\n");
  }
  EXPECT_NE(server.log_text().find("Request Inserted"), std::string::npos);
}

// The exchange login over HTTPS through a relay in front of MariaDB, which is taken away for the last rows.
TEST_F(BidE2eTest, LoginTable) {
  testsupport::TcpRelay relay(std::atoi(std::getenv("QV_MYSQL_PORT")));
  ASSERT_NE(relay.port(), 0);
  // Accounts are read for every request here (kept for a millisecond), so the stopped rows reach MariaDB.
  ServerProcess server({{"QV_MYSQL_PORT", std::to_string(relay.port())}, {"QV_ACCOUNT_CACHE_MS", "1"}});
  ASSERT_TRUE(server.Start()) << server.stderr_text();
  std::string upper = exchange_;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string no_account = "\"nbr\":8,\"seatbid\":null}\n";
  struct Row {
    const char* what;
    std::string name;
    bool stop_mariadb_first;
    std::string want;  // the answer's end, or "bid": a bid response
  } rows[] = {
      {"right name and key", exchange_, false, "bid"},
      {"name in other case", upper, false, no_account},
      {"name with a trailing blank", exchange_ + "%20", false, no_account},
      {"MariaDB stopped mid-run", exchange_, true, "{\"nbr\":1}\n"},
      {"MariaDB still stopped", exchange_, false, "{\"nbr\":1}\n"},
  };
  for (const Row& row : rows) {
    if (row.stop_mariadb_first) relay.Stop();
    auto r = server.Curl("--http2", "POST", "/dsp_request?dsp=" + row.name + "&secret_key=key-1",
                         {"--data-binary", kRequest});
    EXPECT_EQ(r.status, 200) << row.what;
    if (row.want == "bid") {
      EXPECT_EQ(r.body.rfind("{\"bidid\":\"25", 0), 0u) << row.what << ": " << r.body;
    } else if (row.want == no_account) {
      EXPECT_TRUE(r.body.ends_with(no_account)) << row.what << ": " << r.body;
    } else {
      EXPECT_EQ(r.body, row.want) << row.what;
    }
  }
  const std::string log = server.log_text();
  EXPECT_NE(log.find("Exchange account not read from MySQL: "), std::string::npos) << log;
  EXPECT_NE(log.find(R"("nbr":8)"), std::string::npos) << "the no-account answers are logged\n" << log;
  EXPECT_EQ(log.find("key-1"), std::string::npos) << "the key never reaches the log";
}

// The banner search's stand-in answers this exchange with one canned ad (revenue 15, second revenue 12); each
// row asks for its own size, so no row reads another's cached list. What the exchange sees: the price meets the
// floor up to the revenue, an ad that cannot meet it makes no bid, and a banner without markup makes no bid.
// (NoBidAtNoPriceOrWithoutMarkup shows the rows without a price or a markup in both versions.)
TEST_F(BidE2eTest, BidsMeetTheirFloorsAndAlwaysCarryMarkup) {
  int64_t dsp_id = 0;
  ASSERT_FALSE(qvdb::DbQueryRow("SELECT id FROM rv_qv_dsp WHERE dsp_portal_name = ?", exchange_).Scan(dsp_id));
  auto can = [dsp_id](const std::string& storagetype, const std::string& pmp, const std::string& deal_id) {
    (void)qvdb::DbQuery("DELETE FROM test_getad_rows WHERE dsp_id = ?", dsp_id);
    ASSERT_FALSE(static_cast<bool>(
        qvdb::DbQuery("INSERT INTO test_getad_rows (dsp_id, seq, ad_id, clientid, clientname, placement_id, name, "
                      "storagetype, filename, imageurl, width, height, weight, url, bannertext, compiledlimitation, "
                      "revenue, revenue_type, campaign_weight, htmltemplate, pmp, deal_id, secondrevenue) VALUES "
                      "(?, 1, '901', '5', 'Floor Co', '90', 'floor ad', ?, 'f.jpg', '', '300', '250', '1', "
                      "'https://floor.example/', '', '', '15', '1', '1', '', ?, ?, '12')",
                      dsp_id, storagetype, pmp, deal_id)
            .err));
  };
  ServerProcess server;
  ASSERT_TRUE(server.Start()) << server.stderr_text();
  struct Row {
    const char* what;
    std::string storagetype, pmp, imp;  // imp: members added to the impression
    std::string want;                   // a part of the bid, or "" for no bid
  } rows[] = {
      {"no floor: second revenue + 0.01", "web", "0", "", R"("price":12.01,"adid":"901")"},
      {"impression floor under the revenue", "web", "0", R"("bidfloor":14.5)", R"("price":14.51,"adid":"901")"},
      {"impression floor equal to the revenue", "web", "0", R"("bidfloor":15)", R"("price":15,"adid":"901")"},
      {"impression floor above the revenue", "web", "0", R"("bidfloor":15.5)", ""},
      {"deal floor under the revenue", "web", "1",
       R"("pmp":{"private_auction":1,"deals":[{"id":"dl-1","bidfloor":14.5}]})", R"("price":14.51,"adid":"901")"},
      {"deal floor above the revenue", "web", "1",
       R"("pmp":{"private_auction":1,"deals":[{"id":"dl-1","bidfloor":16}]})", ""},
      {"storage type without markup", "gif", "0", "", ""},
  };
  int size = 1;
  for (const Row& row : rows) {
    can(row.storagetype, row.pmp, row.pmp == "1" ? "dl-1" : "");
    const std::string w = std::to_string(size++);
    const std::string request = R"({"id":"r1","at":2,"imp":[{"id":"1","banner":{"w":)" + w + R"(,"h":1})" +
                                (row.imp.empty() ? "" : "," + row.imp) + R"(}],"site":{"domain":"a.com"}})";
    auto r = server.Curl("--http2", "POST", Target("key-1"), {"--data-binary", request});
    EXPECT_EQ(r.status, 200) << row.what;
    if (row.want.empty()) {
      EXPECT_NE(r.body.find(R"("seatbid":[{}])"), std::string::npos) << row.what << ": " << r.body;
      continue;
    }
    EXPECT_NE(r.body.find(row.want), std::string::npos) << row.what << ": " << r.body;
    EXPECT_NE(r.body.find(R"("adm":"\u003c?xml)"), std::string::npos) << row.what << ": " << r.body;
    EXPECT_EQ(r.body.find(R"("dealid")") != std::string::npos, row.pmp == "1") << row.what << ": " << r.body;
  }
  (void)qvdb::DbQuery("DELETE FROM test_getad_rows WHERE dsp_id = ?", dsp_id);
}

// A campaign that would bid nothing, or a banner whose storage type is "web" only in another letter case, makes
// no bid over both protocols and both OpenRTB versions; the same ad with a price and storage type "web" bids.
// OpenRTB 2.5 asks the banner search's stand-in, which answers this exchange with one canned row (revenue as a
// text, so also one that is no number, and second revenue 12); OpenRTB 3.0 reads campaigns and banners of this
// exchange from the tables, where revenue is a decimal (NULL or 0, never a text). Every row asks for a size of
// its own, so that no row reads the banner list another row's search left in the caches.
TEST_F(BidE2eTest, NoBidAtNoPriceOrWithoutMarkup) {
  int64_t dsp_id = 0;
  ASSERT_FALSE(qvdb::DbQueryRow("SELECT id FROM rv_qv_dsp WHERE dsp_portal_name = ?", exchange_).Scan(dsp_id));
  struct Row {
    const char* what;
    const char* storagetype;
    const char* revenue;  // "NULL": the column is NULL
    bool in_tables;       // the tables can hold the revenue (OpenRTB 3.0 rows)
    bool bids;
    const char* price25;  // the price of the bid
    const char* price3;
  } rows[] = {
      {"revenue NULL", "web", "NULL", true, false, "", ""},
      {"revenue 0", "web", "0", true, false, "", ""},
      {"revenue that is no number", "web", "abc", false, false, "", ""},
      {"storage type in capitals", "WEB", "0.5", true, false, "", ""},
      // 0.5 stays below every other campaign's revenue, so the second revenue of other searches is unchanged.
      {"revenue 0.5, storage type web", "web", "0.5", true, true, R"("price":0.5)", R"("price":0.5)"},
  };
  auto cleanup = [dsp_id] {
    (void)qvdb::DbQuery("DELETE FROM test_getad_rows WHERE dsp_id = ?", dsp_id);
    (void)qvdb::DbQuery("DELETE FROM rv_banners WHERE bannerid BETWEEN 7451 AND 7459");
    (void)qvdb::DbQuery("DELETE FROM rv_campaigns WHERE campaignid BETWEEN 7451 AND 7459");
  };
  cleanup();
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    if (!row.in_tables) continue;
    const int64_t id = 7451 + static_cast<int64_t>(i);
    ASSERT_FALSE(static_cast<bool>(
        qvdb::DbQuery("INSERT INTO rv_campaigns (campaignid, clientid, compiledlimitation, revenue, revenue_type, "
                      "weight, is_pmp_enabled, deal_id, status, budget_status, selected_dsp) VALUES (?, 7101, '', "
                      "NULLIF(?, 'NULL'), 1, 1, 0, '', 0, 0, ?)",
                      id, row.revenue, std::to_string(dsp_id))
            .err));
    ASSERT_FALSE(static_cast<bool>(
        qvdb::DbQuery("INSERT INTO rv_banners (bannerid, campaignid, description, storagetype, ext_bannertype, "
                      "filename, imageurl, width, height, weight, url, bannertext, htmltemplate, status) VALUES (?, ?, "
                      "'price test', ?, '', 'p.jpg', '', ?, 3, 1, 'https://price.example/', '', '', 0)",
                      id, id, row.storagetype, 400 + static_cast<int64_t>(i))
            .err));
  }
  ServerProcess server;
  ASSERT_TRUE(server.Start()) << server.stderr_text();
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    (void)qvdb::DbQuery("DELETE FROM test_getad_rows WHERE dsp_id = ?", dsp_id);
    ASSERT_FALSE(static_cast<bool>(
        qvdb::DbQuery("INSERT INTO test_getad_rows (dsp_id, seq, ad_id, clientid, clientname, placement_id, name, "
                      "storagetype, filename, imageurl, width, height, weight, url, bannertext, compiledlimitation, "
                      "revenue, revenue_type, campaign_weight, htmltemplate, pmp, deal_id, secondrevenue) VALUES "
                      "(?, 1, '902', '5', 'Price Co', '91', 'price ad', ?, 'p.jpg', '', '300', '250', '1', "
                      "'https://price.example/', '', '', NULLIF(?, 'NULL'), '1', '1', '', '0', '', '12')",
                      dsp_id, row.storagetype, row.revenue)
            .err));
    const std::string request25 = R"({"id":"r1","imp":[{"id":"1","banner":{"w":)" + std::to_string(100 + i) +
                                  R"(,"h":2}}],"site":{"domain":"a.com"}})";
    const std::string request3 = R"({"id":"r1","item":[{"id":"1","spec":{"placement":{"display":{"displayfmt":[{"w":)" +
                                 std::to_string(400 + i) + R"(,"h":3}]}}}}]})";
    for (const char* protocol : {"--http1.1", "--http2"}) {
      for (bool v3 : {false, true}) {
        if (v3 && !row.in_tables) continue;
        const std::string what = std::string(row.what) + " " + protocol + (v3 ? " 3.0" : " 2.5");
        auto r = v3 ? server.Curl(protocol, "POST", Target("key-1"),
                                  {"-H", "x-openrtb-version: 3.0", "--data-binary", request3})
                    : server.Curl(protocol, "POST", Target("key-1"), {"--data-binary", request25});
        EXPECT_EQ(r.status, 200) << what;
        EXPECT_EQ(r.body.find(R"("seatbid":[{}])") == std::string::npos, row.bids) << what << ": " << r.body;
        if (row.bids) {
          EXPECT_NE(r.body.find(v3 ? row.price3 : row.price25), std::string::npos) << what << ": " << r.body;
        }
      }
    }
  }
  cleanup();
}

TEST_F(BidE2eTest, UnreachableEventStoreAnswersNbr1) {
  ServerProcess server({{"QV_MONGO_HOST", "127.0.0.1:" + std::to_string(store_testing::ClosedPort())}});
  ASSERT_TRUE(server.Start()) << server.stderr_text();
  auto r = server.Curl("--http2", "POST", Target("key-1"), {"--data-binary", kRequest});
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "{\"nbr\":1}\n");
  EXPECT_NE(server.log_text().find("Request not inserted in Mongodb"), std::string::npos);
}

using bid_records::BidIdOf;
using bid_records::LoadDemo;
using bid_records::ResponseStored;

// A campaign of this test alone (client, campaign and banner 7491, bought for this test's exchange only) buys the
// viewers of the segment file "e2efans": over both protocols, the viewer in the file gets its bid and one outside
// it none. The first request needs the file before anything has read it, so it is answered from a worker (its I/O
// thread may not read a file); a replaced file is seen by the requests that follow.
TEST_F(BidE2eTest, AudienceSegmentFileDecidesTheBid) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("bid-e2e-segments-" + qvextrafunc::RandToken(4));
  std::filesystem::create_directories(folder);
  auto write = [&](const std::string& content) {
    std::ofstream(folder / "seg_e2efans.csv.new") << content;
    std::filesystem::rename(folder / "seg_e2efans.csv.new", folder / "seg_e2efans.csv");
  };
  write("viewer-in,1\nsomeone,1\n");
  int64_t dsp_id = 0;
  ASSERT_FALSE(qvdb::DbQueryRow("SELECT MAX(id) FROM rv_qv_dsp WHERE dsp_portal_name = ?", exchange_).Scan(dsp_id));
  for (const char* statement :
       {"INSERT INTO rv_clients (clientid, clientname, payment_status, qv_payment_method) VALUES (7491, 'Fans', 0, 0) "
        "ON DUPLICATE KEY UPDATE payment_status = 0",
        "INSERT INTO rv_banners (bannerid, campaignid, description, storagetype, ext_bannertype, filename, imageurl, "
        "width, height, weight, url, bannertext, htmltemplate, status) VALUES (7491, 7491, 'fans', 'web', '', "
        "'f.jpg', '', 300, 250, 1, 'https://fans.example/', '', '', 0) ON DUPLICATE KEY UPDATE campaignid = 7491"}) {
    ASSERT_FALSE(static_cast<bool>(qvdb::DbQuery(statement).err)) << statement;
  }
  ASSERT_FALSE(static_cast<bool>(
      qvdb::DbQuery(
          "INSERT INTO rv_campaigns (campaignid, clientid, compiledlimitation, revenue, revenue_type, weight, "
          "is_pmp_enabled, deal_id, status, budget_status, selected_dsp) VALUES (7491, 7491, "
          "'MAX_checkClient_Segment(e2efans,=~)', 12.0000, 1, 1, 0, '', 0, 0, ?) ON DUPLICATE KEY UPDATE "
          "selected_dsp = VALUES(selected_dsp)",
          std::to_string(dsp_id))
          .err));
  ServerProcess server({{"QV_SEGMENT_DIR", folder.string()}});
  ASSERT_TRUE(server.Start()) << server.stderr_text();
  auto bids = [&](const char* protocol, const std::string& viewer) {
    auto r = server.Curl(protocol, "POST", Target("key-1"), {"-H", "Cookie: dmp=" + viewer, "--data-binary", kRequest});
    EXPECT_EQ(r.status, 200) << protocol << " " << viewer;
    return r.body.find(R"("adid":"7491")") != std::string::npos;
  };
  for (const char* protocol : {"--http2", "--http1.1"}) {
    EXPECT_TRUE(bids(protocol, "viewer-in")) << protocol;
    EXPECT_FALSE(bids(protocol, "viewer-out")) << protocol;
  }
  write("viewer-out,1\n");
  for (const char* protocol : {"--http2", "--http1.1"}) {
    EXPECT_TRUE(testing_support::Eventually([&] { return bids(protocol, "viewer-out"); })) << protocol;
    EXPECT_FALSE(bids(protocol, "viewer-in")) << protocol;
  }
  (void)qvdb::DbQuery("DELETE FROM rv_banners WHERE bannerid = 7491");
  (void)qvdb::DbQuery("DELETE FROM rv_campaigns WHERE campaignid = 7491");
  std::filesystem::remove_all(folder);
}

// The first request finds nothing kept in the process and is answered from a worker; the later ones are answered
// on their I/O thread. Each gets the same bid, has its response record stored and its map logged once.
TEST_F(BidE2eTest, DemoExchangeGetsARealBidAndItsResponseIsRecorded) {
  LoadDemo();

  ServerProcess server;
  ASSERT_TRUE(server.Start()) << server.stderr_text();
  std::vector<std::string> bid_ids;
  for (int i = 0; i < 3; ++i) {
    for (const char* protocol : {"--http1.1", "--http2"}) {
      SCOPED_TRACE(std::string(protocol) + " request " + std::to_string(i));
      auto r = server.Curl(protocol, "POST", "/dsp_request?dsp=demo-exchange&secret_key=demo-secret",
                           {"--data-binary", "@" QV_SOURCE_DIR "/db/samples/banner_request_25.json"});
      ASSERT_EQ(r.status, 200);
      for (const char* part : {"\"impid\":\"1\"", "\"adid\":\"121\"", "\"cid\":\"111\"", "\"crid\":\"121\"",
                               "\"seat\":\"Alpine_Outfitters_101\"", "\"h\":250,\"w\":300", "imageAd",
                               "/billing_notice?", "\\u0026sig=", "\"ext\":{\"btype\":1}"}) {
        EXPECT_NE(r.body.find(part), std::string::npos) << part << "\n" << r.body;
      }
      // The response record follows the answer.
      bid_ids.push_back(BidIdOf(r.body));
      EXPECT_TRUE(ResponseStored(bid_ids.back())) << bid_ids.back();
    }
  }
  auto logged = [&](const std::string& bid_id) {
    const std::string log = server.log_text(), map = "\"bidid\":\"" + bid_id + "\"";
    int times = 0;
    for (size_t at = log.find(map); at != std::string::npos; at = log.find(map, at + 1)) ++times;
    return times;
  };
  for (const std::string& bid_id : bid_ids) {
    for (int i = 0; i < 100 && logged(bid_id) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(logged(bid_id), 1) << bid_id;
  }
}

// The answer goes out before its response record is stored: with every response insert held back at the
// MongoDB connection, each answer still arrives, also once the record queue is full and the work waits for room
// on a background thread; nothing of the work (record, then map line) happens until the inserts go on.
TEST_F(BidE2eTest, AnswerArrivesWhileItsResponseInsertIsHeld) {
  LoadDemo();
  testsupport::HoldingProxy proxy(std::getenv("QV_MONGO_HOST"), "qvresponse_");
  ASSERT_TRUE(proxy.ok());
  ServerProcess server(
      {{"QV_MONGO_HOST", proxy.address()}, {"QV_MONGO_TIMEOUT_MS", "30000"}, {"QV_BACKGROUND_QUEUE", "1"}});
  ASSERT_TRUE(server.Start()) << server.stderr_text();
  proxy.Hold();
  // More answers than the executor has threads and queue places together.
  const int kRequests = static_cast<int>(std::max(2u, std::thread::hardware_concurrency())) + 3;
  std::vector<std::string> bid_ids;
  for (int i = 0; i < kRequests; ++i) {
    const char* protocol = i % 2 ? "--http2" : "--http1.1";
    auto r = server.Curl(protocol, "POST", "/dsp_request?dsp=demo-exchange&secret_key=demo-secret",
                         {"--max-time", "5", "--data-binary", "@" QV_SOURCE_DIR "/db/samples/banner_request_25.json"});
    ASSERT_EQ(r.status, 200) << protocol << " request " << i;
    ASSERT_NE(r.body.find("\"adid\":\"121\""), std::string::npos) << r.body;
    bid_ids.push_back(BidIdOf(r.body));
  }
  for (int i = 0; i < 100 && proxy.held() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_GT(proxy.held(), 0);
  const std::string before = server.log_text();
  EXPECT_EQ(before.find("Response Inserted"), std::string::npos);
  EXPECT_EQ(before.find("\"bidid\":\"25"), std::string::npos) << "a map was logged before its record";

  proxy.Release();
  for (const std::string& bid_id : bid_ids) EXPECT_TRUE(ResponseStored(bid_id)) << bid_id;
  const std::string after = server.log_text();
  EXPECT_LT(after.find("Response Inserted"), after.find("\"bidid\":\"25"));
}

// Clients that send the demo exchange's bid request over and over, each request a curl process of its own, half
// of them over HTTP/1.1 and half over HTTP/2, keeping the bodies of the bids received. A request the bidder could
// not record (MongoDB away, or too slow under the sanitizers) gets {"nbr":1}: no bid, so no record to look for. A
// client ends at Stop or at its first answer that is not 200 (a refused connection).
class BidLoad {
 public:
  BidLoad(const ServerProcess& server, int clients) {
    for (int c = 0; c < clients; ++c) {
      clients_.emplace_back([this, url = server.base_url(), protocol = c % 2 ? "--http2" : "--http1.1"] {
        while (!stop_) {
          auto r =
              testsupport::RunCommand({"curl", "-sk", protocol, "-o", "-", "-w", "\n%{http_code}", "--max-time", "10",
                                       "--data-binary", "@" QV_SOURCE_DIR "/db/samples/banner_request_25.json",
                                       url + "/dsp_request?dsp=demo-exchange&secret_key=demo-secret"});
          const size_t status_at = r.out.rfind('\n');
          if (status_at == std::string::npos || r.out.substr(status_at + 1) != "200") return;
          if (r.out.find("\"adid\":") > status_at) continue;
          std::lock_guard lock(mutex_);
          bids_.push_back(r.out.substr(0, status_at));
        }
      });
    }
  }
  ~BidLoad() { Stop(); }

  size_t count() {
    std::lock_guard lock(mutex_);
    return bids_.size();
  }
  // Whether `bids` have come within 30 seconds.
  bool WaitFor(size_t bids) {
    for (int i = 0; i < 600 && count() < bids; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return count() >= bids;
  }
  // Ends the clients; the bodies of every bid received.
  std::vector<std::string> Stop() {
    stop_ = true;
    for (std::thread& client : clients_) {
      if (client.joinable()) client.join();
    }
    std::lock_guard lock(mutex_);
    return bids_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> bids_;
  std::atomic<bool> stop_{false};
  std::vector<std::thread> clients_;
};

// SIGTERM under load: the bidder stops taking connections, finishes the requests it has, stores the response
// records still waiting in their batch and writes the log lines still waiting for the writer, then exits 0. Every
// bid a client received has its record stored and its map logged after "Response Inserted", with nothing to wait
// for once the process is gone.
TEST_F(BidE2eTest, SigtermUnderLoadLosesNothing) {
  LoadDemo();
  // Records wait a long time for their batch, so the signal finds some still queued.
  ServerProcess server(
      std::map<std::string, std::string>{{"QV_MONGO_BATCH_DELAY_MS", "200"}, {"QV_WORKER_THREADS", "8"}});
  ASSERT_TRUE(server.Start()) << server.stderr_text();

  BidLoad load(server, 8);
  ASSERT_TRUE(load.WaitFor(40)) << "no load came through";
  ASSERT_EQ(kill(server.pid(), SIGTERM), 0);
  const int status = server.WaitExit(60000);
  const std::vector<std::string> answered = load.Stop();
  EXPECT_EQ(status, 0) << server.stderr_text();

  const std::string log = server.log_text();
  size_t inserted = 0;
  for (size_t at = log.find("Response Inserted"); at != std::string::npos; at = log.find("Response Inserted", at + 1)) {
    ++inserted;
  }
  EXPECT_GE(inserted, answered.size());
  for (const std::string& body : answered) {
    const std::string bid_id = BidIdOf(body);
    ASSERT_GE(bid_id.size(), 28u) << body;
    EXPECT_TRUE(bid_records::StoredInMongo("qvresponse_" + bid_id.substr(27), bid_id.substr(2, 24))) << bid_id;
    const size_t map_line = log.find("\"bidid\":\"" + bid_id + "\"");
    EXPECT_NE(map_line, std::string::npos) << "the map of " << bid_id << " was not logged";
  }
  EXPECT_NE(log.find("Request took"), std::string::npos);
}

// Each store stalls (a proxy in front of it stops passing anything on, as a stopped process would) while bid
// requests keep coming for several back-off pauses: one request waits for the store's time limit, every other
// is answered at once with what that failure gives (the store is probed in the background, never by a
// request), and bids come back within two seconds of the store answering again.
TEST_F(BidE2eTest, AStalledStoreDelaysOneRequestAndBidsResumeWhenItAnswers) {
  LoadDemo();
  using Clock = std::chrono::steady_clock;
  using std::chrono::milliseconds;
  const std::string mysql = "127.0.0.1:" + std::string(std::getenv("QV_MYSQL_PORT"));
  struct Row {
    const char* store;
    std::string upstream;
    std::function<std::map<std::string, std::string>(const std::string& proxy)> env;
    bool bids_while_stalled;  // the database serves what the cache cannot
  } rows[] = {
      {"MongoDB", std::getenv("QV_MONGO_HOST"),
       [](const std::string& p) {
         return std::map<std::string, std::string>{{"QV_MONGO_HOST", p}};
       },
       false},
      {"MariaDB", mysql,
       [](const std::string& p) {
         return std::map<std::string, std::string>{{"QV_MYSQL_PORT", p.substr(p.rfind(':') + 1)},
                                                   {"QV_ACCOUNT_CACHE_MS", "1"}};
       },
       false},
      {"Redis", std::getenv("QV_REDIS_ADDRESS"),
       [](const std::string& p) {
         return std::map<std::string, std::string>{{"QV_REDIS_ADDRESS", p}};
       },
       true},
  };
  auto bid = [](ServerProcess& server, milliseconds& took) {
    const Clock::time_point start = Clock::now();
    auto r = server.Curl("--http2", "POST", "/dsp_request?dsp=demo-exchange&secret_key=demo-secret",
                         {"--max-time", "10", "--data-binary", "@" QV_SOURCE_DIR "/db/samples/banner_request_25.json"});
    took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
    return r.body;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.store);
    testsupport::HoldingProxy proxy(row.upstream, "");  // holds everything a client sends while holding
    ASSERT_TRUE(proxy.ok());
    std::map<std::string, std::string> env = row.env(proxy.address());
    // A time limit well above what a request takes on a loaded machine, so that the one that waits for it
    // stands out.
    env.insert({{"QV_MONGO_TIMEOUT_MS", "2000"},
                {"QV_REDIS_IO_TIMEOUT_MS", "2000"},
                {"QV_MYSQL_IO_TIMEOUT_MS", "2000"},
                {"QV_MYSQL_REQUEST_TIMEOUT_MS", "2000"},
                {"QV_MYSQL_CONNECT_TIMEOUT_MS", "2000"},
                {"QV_STORE_BACKOFF_MS", "250"},
                {"QV_WORKER_QUEUE_WAIT_MS", "1000"}});  // no request is shed for a busy machine's sake
    ServerProcess server(env);
    ASSERT_TRUE(server.Start()) << server.stderr_text();
    milliseconds took{};
    ASSERT_NE(bid(server, took).find("\"adid\":\"121\""), std::string::npos) << "a bid before the stall";
    // A request that waits for the stall takes a time limit (2 s) more than one that does not; what one that
    // does not takes is this build's own (several times as long under a sanitizer).
    const milliseconds slow_after = milliseconds(1000) + took;

    proxy.Hold();
    int slow = 0;
    const Clock::time_point held = Clock::now();
    for (int i = 0; i < 6 || Clock::now() - held < std::chrono::seconds(4); ++i) {
      const std::string body = bid(server, took);
      if (row.bids_while_stalled) {
        EXPECT_NE(body.find("\"adid\":\"121\""), std::string::npos) << i << ": " << body;
      } else {
        EXPECT_EQ(body, "{\"nbr\":1}\n") << i;
      }
      EXPECT_LT(took, milliseconds(4500)) << "request " << i << " waited more than one time limit";
      if (took > slow_after) ++slow;
    }
    EXPECT_LE(slow, 1) << "only the request that met the stall first waits for it";

    proxy.Release();
    const Clock::time_point released = Clock::now();
    bool bids = false;
    while (!bids && Clock::now() - released < std::chrono::seconds(4)) {
      bids = bid(server, took).find("\"adid\":\"121\"") != std::string::npos;
      if (!bids) std::this_thread::sleep_for(milliseconds(100));
    }
    EXPECT_TRUE(bids);
    EXPECT_LT(Clock::now() - released, std::chrono::seconds(2)) << "bids again within two seconds";
  }
}

// MongoDB is away for three seconds under load over both protocols: the response records of the bids answered
// just before (their batch waits long enough that some always do) meet the outage and are kept until MongoDB
// answers again. Afterwards every bid a client received has its response record in MongoDB and its map logged
// once: whether the outage lost what it was sent (a server stopped and started again), or passed it on late, so
// that the records' second try finds some of them there already (a stalled server).
TEST_F(BidE2eTest, ResponseRecordsOfAMongoDbOutageAreStoredOnceItAnswers) {
  LoadDemo();
  for (bool lost : {true, false}) {
    SCOPED_TRACE(lost ? "what MongoDB was sent is lost" : "what MongoDB was sent arrives late");
    testsupport::HoldingProxy proxy(std::getenv("QV_MONGO_HOST"), "");  // holds everything a client sends
    ASSERT_TRUE(proxy.ok());
    ServerProcess server({{"QV_MONGO_HOST", proxy.address()},
                          {"QV_MONGO_BATCH_DELAY_MS", "300"},
                          {"QV_STORE_BACKOFF_MS", "250"},
                          {"QV_WORKER_THREADS", "8"},
                          {"QV_WORKER_QUEUE_WAIT_MS", "2000"}});
    ASSERT_TRUE(server.Start()) << server.stderr_text();

    BidLoad load(server, 6);
    ASSERT_TRUE(load.WaitFor(30)) << "no load came through";
    proxy.Hold(lost);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    proxy.Release();
    EXPECT_TRUE(load.WaitFor(load.count() + 20)) << "bids resume once MongoDB answers";
    const std::vector<std::string> answered = load.Stop();

    for (const std::string& body : answered) {
      const std::string bid_id = BidIdOf(body);
      EXPECT_TRUE(ResponseStored(bid_id)) << bid_id;
    }
    // Each map is logged just after its record is stored.
    std::vector<std::string> maps;
    for (const std::string& body : answered) maps.push_back("\"bidid\":\"" + BidIdOf(body) + "\"");
    auto all_logged = [&](const std::string& log) {
      return std::all_of(maps.begin(), maps.end(), [&](const std::string& map) { return log.find(map) != log.npos; });
    };
    std::string log = server.log_text();
    for (int i = 0; i < 50 && !all_logged(log); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      log = server.log_text();
    }
    // Lost inserts fail, so records always meet that outage; late ones may all land before their time limit.
    if (lost) {
      EXPECT_NE(log.find("Response records kept until MongoDB answers again"), std::string::npos)
          << "no record met the outage";
    }
    EXPECT_EQ(log.find("Response not inserted in Mongodb"), std::string::npos);
    for (const std::string& map : maps) {
      const size_t first = log.find(map);
      EXPECT_NE(first, std::string::npos) << map;
      EXPECT_EQ(log.find(map, first + 1), std::string::npos) << "logged twice: " << map;
    }
  }
}

}  // namespace
