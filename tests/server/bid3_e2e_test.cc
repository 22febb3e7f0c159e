// OpenRTB 3.0 requests through the built server against the local stores, over both protocols: the demo
// exchange's signed sample bid on item by item with the 3.0 members, the records in their 3.0 forms, the
// signature and no-account answers that record nothing, MongoDB down, the request-extension stage, and an
// item without a placement.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "json/decode.h"
#include "qvdb/qvdb.h"
#include "qvextrafunc/random.h"
#include "support/answer3.h"
#include "support/bid_records.h"
#include "support/server_process.h"
#include "support/store_testing.h"

namespace {

using testsupport::ServerProcess;

// Each case runs once per entry: the flag goes straight to curl, so every check is made over
// HTTP/1.1 and again over HTTP/2.
const char* const kProtocols[] = {"--http1.1", "--http2"};
// The demo exchange's name and key travel as query parameters; the same target with a wrong
// secret_key is the unknown-exchange case below, answered with nbr 8.
const std::string kDemo = "/dsp_request?dsp=demo-exchange&secret_key=demo-secret";
// The signature the demo account holds; a request's source.ds must equal it exactly, since the
// same value with one trailing blank is refused below, and the log must never contain it.
const std::string kSignature = "demo-signature-5b1f0c27";

class Bid3E2eTest : public ::testing::Test {
 protected:
  // A test whose store settings cannot be loaded is skipped before its body runs; the MySQL
  // connection set up here is what lets the tests write and read rows directly, alongside the
  // server process.
  void SetUp() override {
    settings::Settings config;
    std::string why;
    if (!store_testing::LoadStoreSettings(config, why)) GTEST_SKIP() << why;
    qvdb::Initialize(config.mysql);
    bid_records::LoadDemo();
  }

  static ServerProcess::HttpResult Post(ServerProcess& server, const char* protocol, const std::string& target,
                                        const std::string& body) {
    // The version header makes the server read the body as OpenRTB 3.0; curl's --data-binary reads
    // a file when the body starts with "@", which is how the sample request is sent.
    return server.Curl(protocol, "POST", target, {"-H", "x-openrtb-version: 3.0", "--data-binary", body});
  }

  static support::Answer3 Read(const std::string& body) {
    // A body that does not decode adds a non-fatal failure showing the body, and the default
    // answer is returned, so later size checks fail instead of reading garbage.
    support::Answer3 answer;
    EXPECT_TRUE(qvjson::Decode(body, answer).ok()) << body;
    return answer;
  }

  // An exchange account of this test alone, signing with `signature`; returns its id.
  static int64_t AddExchange(const std::string& name, const std::string& key, const std::string& signature) {
    // The account is active (status 1); its name and key are chosen per run by the callers, so
    // rows left by earlier runs do not collide.
    EXPECT_FALSE(static_cast<bool>(
        qvdb::DbQuery("INSERT INTO rv_qv_dsp (dsp_portal_name, auth_key, status, web_response_type, digital_signature) "
                      "VALUES (?, ?, 1, 'xml', ?)",
                      name, key, signature)
            .err));
    int64_t id = 0;
    // The id is read back by name and key; MAX picks the newest matching row. It stays 0 when the
    // query fails, which is why callers assert it is above 0.
    EXPECT_FALSE(qvdb::DbQueryRow("SELECT MAX(id) FROM rv_qv_dsp WHERE dsp_portal_name = ? AND auth_key = ?", name, key)
                     .Scan(id));
    return id;
  }
};

TEST_F(Bid3E2eTest, DemoSampleBidsPerItemAndIsRecordedInItsThreeZeroForm) {
  ServerProcess server;
  ASSERT_TRUE(server.Start()) << server.stderr_text();
  for (const char* protocol : kProtocols) {
    SCOPED_TRACE(protocol);
    // The literal pieces join into one string, "@" followed by the sample's path, so curl posts
    // the file's contents.
    auto r = Post(server, protocol, kDemo, "@" QV_SOURCE_DIR "/db/samples/request_30.json");
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.headers["content-type"], "application/json");
    const support::Answer3 answer = Read(r.body);
    // rfind at position 0 is a prefix test: a 3.0 answer's bid id starts with "30", and the answer
    // id repeats it.
    EXPECT_EQ(answer.BidID.rfind("30", 0), 0u) << r.body;
    EXPECT_EQ(answer.ID, answer.BidID);
    EXPECT_EQ(answer.Cur, "USD");
    EXPECT_EQ(answer.Ext.view(), R"({"pixelurl":""})");
    // One seat bid per item of the sample, in item order, which is what the wants table below
    // relies on.
    ASSERT_EQ(answer.Seatbid.size(), 3u) << r.body;

    // Per item the expected ad id, campaign id and seat; the video item's ad and campaign ids are
    // both 131.
    struct Want {
      const char* item;
      const char* mid;
      const char* cid;
      const char* seat;
    } wants[] = {
        {"1", "121", "111", "Alpine_Outfitters_101"},  // banner
        {"2", "126", "114", "Roastery_Nine_102"},      // native
        {"3", "131", "131", "Alpine_Outfitters_101"},  // video
    };
    // The win notice keeps the ${OPENRTB_PRICE} macro for the exchange to fill, and the billing
    // notice carries a signature parameter.
    for (size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(wants[i].item);
      ASSERT_EQ(answer.Seatbid[i].Bid.size(), 1u) << r.body;
      const openrtb3::Bid& bid = answer.Seatbid[i].Bid[0];
      EXPECT_EQ(answer.Seatbid[i].Seat, wants[i].seat);
      EXPECT_EQ(bid.Item, wants[i].item);
      EXPECT_EQ(bid.MID, wants[i].mid);
      EXPECT_EQ(bid.CID, wants[i].cid);
      EXPECT_GT(bid.Price, 0.5) << "over the item's floor";
      EXPECT_NE(bid.NURL.find("/win_notice?"), std::string::npos) << bid.NURL;
      EXPECT_NE(bid.NURL.find("${OPENRTB_PRICE}"), std::string::npos) << bid.NURL;
      EXPECT_NE(bid.BURL.find("/billing_notice?"), std::string::npos) << bid.BURL;
      EXPECT_NE(bid.BURL.find("&sig="), std::string::npos) << bid.BURL;
      EXPECT_NE(bid.LURL.find("/loss_notice?"), std::string::npos) << bid.LURL;
      ASSERT_EQ(bid.Macro.size(), 2u);
      EXPECT_EQ(bid.Macro[0].Key, "TIMESTAMP");
      // find_first_not_of returns npos only when every character is a digit, so the timestamp
      // macro holds digits and nothing else.
      EXPECT_EQ(bid.Macro[0].Value.find_first_not_of("0123456789"), std::string::npos) << bid.Macro[0].Value;
      EXPECT_EQ(bid.Macro[1].Key, "CLICKURL");
      // The click macro points at the click handler with the bid's own ad id as bannerid, e.g.
      // bannerid=121 for item 1.
      EXPECT_NE(bid.Macro[1].Value.find(std::string("/click_url?bannerid=") + wants[i].mid), std::string::npos)
          << bid.Macro[1].Value;
      ASSERT_TRUE(bid.Media && bid.Media->Ad);
      EXPECT_EQ(bid.Media->Ad->ID, wants[i].mid);
      EXPECT_EQ(bid.Media->Ad->Lang, "en");
      EXPECT_EQ(bid.Media->Ad->Adomain.size(), 1u);
    }
    // Each kind puts its markup elsewhere: the banner in Display.Adm with ctype 1 and 2, the
    // native ad as assets with an empty Adm, the video as a VAST document in Video.Adm.
    const openrtb3::Media& banner = *answer.Seatbid[0].Bid[0].Media;
    ASSERT_TRUE(banner.Display);
    EXPECT_NE(banner.Display->Adm.find("imageAd"), std::string::npos) << banner.Display->Adm;
    EXPECT_EQ(banner.Display->Ctype, (qvjson::List<int64_t>{1, 2}));
    const openrtb3::Media& native = *answer.Seatbid[1].Bid[0].Media;
    ASSERT_TRUE(native.Display && native.Display->Native);
    EXPECT_TRUE(native.Display->Adm.empty());
    EXPECT_FALSE(native.Display->Native->Asset.empty());
    const openrtb3::Media& video = *answer.Seatbid[2].Bid[0].Media;
    ASSERT_TRUE(video.Video);
    EXPECT_NE(video.Video->Adm.find("<VAST"), std::string::npos) << video.Video->Adm;
    EXPECT_EQ(video.Video->Dur, 30);
    EXPECT_EQ(video.Video->Ctype, qvjson::List<int64_t>{3});
    EXPECT_EQ(video.Ad->Attr, qvjson::List<int64_t>{16}) << "the demo video is skippable";

    // The records, in their 3.0 forms: the request as received, the answer under the last bid's ad id.
    const auto response = bid_records::ResponseRecord(answer.BidID);
    ASSERT_TRUE(response) << answer.BidID;
    // The searches match the stored JSON's spacing (blank around each colon); "131 }" shows ad_id
    // is the record's last member and comes from the video bid, the last one.
    EXPECT_NE(response->find(R"("requestid" : "demo-request-30")"), std::string::npos) << *response;
    EXPECT_NE(response->find(R"("ad_id" : 131 })"), std::string::npos) << "ad id last, of the last bid\n" << *response;
    EXPECT_TRUE(bid_records::RequestRecorded("demo-request-30"));
  }
}

// Answers that record nothing: a signature that does not match, and a caller without an account.
TEST_F(Bid3E2eTest, SignatureAndUnknownExchangeRecordNothing) {
  ServerProcess server;
  ASSERT_TRUE(server.Start()) << server.stderr_text();
  // The random token makes every request id of this run new, so RequestRecorded cannot find a row
  // left by an earlier run.
  const std::string run = qvextrafunc::RandToken(4);
  // One display item asking for a 300x250 format, shared by every row so only the source and
  // target differ.
  const std::string item = R"("item":[{"id":"1","spec":{"placement":{"display":{"displayfmt":[{"w":300,"h":250}]}}}}])";
  const std::string not_match = "{\"nbr\":1}\n";
  struct Row {
    const char* what;
    std::string target, source;  // source: the request's "source" member, or "" for none
    std::string want;            // the whole answer, or the end of it
  } rows[] = {
      {"another signature", kDemo, R"({"ds":"demo-signature-0000"})", not_match},
      {"the signature with a blank more", kDemo, R"({"ds":")" + kSignature + R"( "})", not_match},
      {"a source without ds", kDemo, R"({"tid":"t1"})", not_match},
      {"no source", kDemo, "", not_match},
      {"unknown exchange", "/dsp_request?dsp=demo-exchange&secret_key=wrong", "", "\"nbr\":8,\"seatbid\":null}\n"},
  };
  for (const char* protocol : kProtocols) {
    for (const Row& row : rows) {
      const std::string label = std::string(protocol) + " " + row.what;
      const std::string id = "e2e3-" + run + "-" + protocol + "-" + row.what;
      // The source member is inserted only when the row has one, giving the "no source" case a
      // body without it.
      const std::string body =
          R"({"id":")" + id + "\"," + (row.source.empty() ? "" : R"("source":)" + row.source + ",") + item + "}";
      auto r = Post(server, protocol, row.target, body);
      EXPECT_EQ(r.status, 200) << label;
      // Signature failures must match the whole answer; for the unknown exchange only the end is
      // fixed, so ends_with covers both.
      EXPECT_TRUE(r.body.ends_with(row.want)) << label << ": " << r.body;
      EXPECT_FALSE(bid_records::RequestRecorded(id)) << label;
    }
  }
  // The signed request of the same kind is recorded: the rows above did not miss the collection.
  const std::string signed_id = "e2e3-" + run + "-signed";
  auto r = Post(server, "--http2", kDemo,
                R"({"id":")" + signed_id + R"(","source":{"ds":")" + kSignature + R"("},)" + item + "}");
  EXPECT_EQ(r.body.rfind("{\"bidid\":\"30", 0), 0u) << r.body;
  EXPECT_TRUE(bid_records::RequestRecorded(signed_id));

  // The refusal is logged by its message, while neither the held signature nor the wrong one that
  // was sent appears in the log.
  const std::string log = server.log_text();
  EXPECT_NE(log.find("Digital Signature Not Match"), std::string::npos) << log;
  EXPECT_EQ(log.find(kSignature), std::string::npos) << "a signature reached the log";
  EXPECT_EQ(log.find("demo-signature-0000"), std::string::npos) << "a signature reached the log";
}

TEST_F(Bid3E2eTest, UnreachableEventStoreAnswersNbr1) {
  // MongoDB is pointed at a closed port through the environment; the server still starts, and
  // every request gets status 200 with nbr 1 while the log names the failed insert.
  ServerProcess server({{"QV_MONGO_HOST", "127.0.0.1:" + std::to_string(store_testing::ClosedPort())}});
  ASSERT_TRUE(server.Start()) << server.stderr_text();
  for (const char* protocol : kProtocols) {
    auto r = Post(server, protocol, kDemo, "@" QV_SOURCE_DIR "/db/samples/request_30.json");
    EXPECT_EQ(r.status, 200) << protocol;
    EXPECT_EQ(r.body, "{\"nbr\":1}\n") << protocol;
  }
  EXPECT_NE(server.log_text().find("Request not inserted in Mongodb"), std::string::npos);
}

// An exchange of this test alone whose searches find one ad of every kind (banner, native, video), each
// limited to the supply-side platform "good-ssp" of the request's extension. With that extension every kind of
// every item bids; with another, none does: the extension stage ran for each. Without an extension all bid:
// the stage never ran (an empty platform would fail the rule).
TEST_F(Bid3E2eTest, ExtensionStageRunsForEveryKindOfEveryItemOnlyWithExt) {
  // A fresh name per run; the account's signature is "sig-" plus that name, which the requests
  // below send in source.ds.
  const std::string name = "e2e3-" + qvextrafunc::RandToken(4);
  const int64_t dsp_id = AddExchange(name, "key-3", "sig-" + name);
  ASSERT_GT(dsp_id, 0);
  // The same rule is stored with the campaign and with the native and video rows, so every kind of
  // ad is limited to one platform.
  const std::string limitation = "MAX_checkClient_SSP('good-ssp',=~)";
  // The 3.0 banner search reads the ad server's tables: campaign and banner 7481 belong to this test alone.
  ASSERT_FALSE(static_cast<bool>(
      qvdb::DbQuery(
          "INSERT INTO rv_campaigns (campaignid, clientid, compiledlimitation, revenue, revenue_type, weight, "
          "is_pmp_enabled, deal_id, status, budget_status, selected_dsp) VALUES (7481, 101, ?, 12.0000, 1, "
          "1, 0, '', 0, 0, ?) ON DUPLICATE KEY UPDATE compiledlimitation = VALUES(compiledlimitation), "
          "selected_dsp = VALUES(selected_dsp)",
          limitation, std::to_string(dsp_id))
          .err));
  // The banner belongs to campaign 7481; ON DUPLICATE KEY lets a rerun reuse rows left behind
  // instead of failing on the key.
  ASSERT_FALSE(static_cast<bool>(
      qvdb::DbQuery("INSERT INTO rv_banners (bannerid, campaignid, description, storagetype, ext_bannertype, filename, "
                    "imageurl, width, height, weight, url, bannertext, htmltemplate, status) VALUES (7481, 7481, "
                    "'extension test', 'web', '', 'e.jpg', '', 300, 250, 1, 'https://alpine.example/', '', '', 0) "
                    "ON DUPLICATE KEY UPDATE campaignid = VALUES(campaignid)")
          .err));
  // The native row is keyed by this exchange's id, so only its searches find it; parameters is a
  // PHP-serialized array holding a title and a filename.
  ASSERT_FALSE(static_cast<bool>(
      qvdb::DbQuery("INSERT INTO test_getnativead_rows (dsp_id, seq, ad_id, clientid, clientname, placement_id, name, "
                    "storagetype, filename, ext_bannertype, imageurl, width, height, weight, url, bannertext, "
                    "compiledlimitation, revenue, revenue_type, campaign_weight, pmp, deal_id, parameters, "
                    "secondrevenue) VALUES (?, 1, '126', '102', 'Roastery Nine', '114', 'native', 'html', '', "
                    "'bannerTypeHtml:oxHtml:native', '', '1200', '627', '1', 'https://roastery.example/', '', ?, "
                    "'11', '1', '1', '0', '', 'a:2:{s:5:\"title\";s:1:\"T\";s:8:\"filename\";s:5:\"n.jpg\";}', '10')",
                    dsp_id, limitation)
          .err));
  // The video row is likewise keyed by this exchange's id and carries the same limitation.
  ASSERT_FALSE(static_cast<bool>(
      qvdb::DbQuery("INSERT INTO test_vast_rows (dsp_id, seq, kind, c1, c2, c3, c4, c5, c6, c9, c10, c14, c15, c16, "
                    "c27, c28, c29, c30, c31, c32, c37, c41, c93) VALUES (?, 1, 'video', '131', '101', "
                    "'Alpine Outfitters', '131', 'video', 'html', '-3', '-3', ?, '9.0000', '1', '2', '30', "
                    "'progressive', '1', 'video/mp4', '1200', 'https://cdn.alpine.example/trail.mp4', "
                    "'https://alpine.example/trail', '2')",
                    dsp_id, limitation)
          .err));

  // The server starts only after every row exists.
  ServerProcess server;
  ASSERT_TRUE(server.Start()) << server.stderr_text();
  std::string items;
  // Two identical items, each offering a 300x250 display with a native format and a linear MP4
  // video, so each item can yield a banner, a native and a video bid.
  for (const char* id : {"1", "2"}) {
    items +=
        std::string(items.empty() ? "" : ",") + R"({"id":")" + id +
        R"(","spec":{"placement":{"display":{"mimes":["image/jpeg"],"displayfmt":[{"w":300,"h":250}],)"
        R"("nativefmt":{"asset":[{"id":1,"req":1,"title":{"len":90}},{"id":3,"img":{"type":3,"w":1200,"h":627}}]}},)"
        R"("video":{"mime":["video/mp4"],"ctype":[3],"linear":1}}}})";
  }
  struct Row {
    const char* what;
    std::string ext;  // the request's "ext" member, or "" for none
    // The expected bid count in each seat bid: 3 means every kind bid, 0 means none did.
    size_t bids;      // per item
  } rows[] = {
      {"no extension", "", 3},
      {"the platform the ads want", R"({"ssp":"good-ssp"})", 3},
      {"another platform", R"({"ssp":"other-ssp"})", 0},
  };
  for (const char* protocol : kProtocols) {
    for (const Row& row : rows) {
      const std::string label = std::string(protocol) + " " + row.what;
      const std::string body = R"({"id":"ext-e2e","source":{"ds":"sig-)" + name + R"("},"item":[)" + items + "]" +
                               (row.ext.empty() ? "" : R"(,"ext":)" + row.ext) + "}";
      auto r = Post(server, protocol, "/dsp_request?dsp=" + name + "&secret_key=key-3", body);
      const support::Answer3 answer = Read(r.body);
      // Two seat bids, one per item, are expected in every row; only their bid counts change with
      // the extension.
      ASSERT_EQ(answer.Seatbid.size(), 2u) << label << ": " << r.body;
      for (const auto& seat : answer.Seatbid) EXPECT_EQ(seat.Bid.size(), row.bids) << label << ": " << r.body;
    }
  }
  // Removes this run's rows by exchange id and campaign or banner id; the query results are
  // ignored.
  for (const char* table : {"test_getnativead_rows", "test_vast_rows"}) {
    (void)qvdb::DbQuery(std::string("DELETE FROM ") + table + " WHERE dsp_id = ?", dsp_id);
  }
  (void)qvdb::DbQuery("DELETE FROM rv_banners WHERE bannerid = 7481");
  (void)qvdb::DbQuery("DELETE FROM rv_campaigns WHERE campaignid = 7481");
}

// An item whose spec has no placement gets a seat bid with neither member, and the answer carries "ext" also
// for the exchange that 2.5 answers without one.
TEST_F(Bid3E2eTest, ItemWithoutPlacementAndTheRubiconExchange) {
  // A random key makes this account the run's own; its signature is empty.
  const std::string key = "key-" + qvextrafunc::RandToken(4);
  ASSERT_GT(AddExchange("Rubicon Project", key, ""), 0);
  ServerProcess server;
  ASSERT_TRUE(server.Start()) << server.stderr_text();
  for (const char* protocol : kProtocols) {
    // The space in the exchange's name is sent as %20; item 1's spec has no placement and item 2's
    // placement is empty.
    auto r = Post(server, protocol, "/dsp_request?dsp=Rubicon%20Project&secret_key=" + key,
                  R"({"id":"rubicon-e2e","item":[{"id":"1","spec":{}},{"id":"2","spec":{"placement":{}}}]})");
    EXPECT_EQ(r.status, 200) << protocol;
    EXPECT_EQ(r.body.rfind("{\"bidid\":\"30", 0), 0u) << protocol << ": " << r.body;
    // BidIdOf takes the bid id from the body, so the tail can be compared whole: ext with an empty
    // pixel URL, the id equal to the bid id, and two empty seat bids in item order.
    EXPECT_TRUE(r.body.ends_with(R"("ext":{"pixelurl":""},"id":")" + bid_records::BidIdOf(r.body) +
                                 R"(","seatbid":[{},{}]})" + "\n"))
        << protocol << ": " << r.body;
  }
}

}  // namespace
