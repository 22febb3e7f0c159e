// The 3.0 pipeline with stand-in stores and stages: the digital signature, items and their media kinds in
// order, the 3.0 bid members and macros, the stage chain per kind, the answer's shape, floors and the failure
// guard. What it shares with 2.5 (ad choice, price rule, seat text) is covered by the 2.5 tests.
#include "qvad/pipeline3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

#include "json/decode.h"
#include "json/encode.h"
#include "openrtb/openrtb3/response.h"
#include "support/answer3.h"
#include "support/fake_pipeline_parts.h"
#include "support/store_testing.h"

namespace {

using qvgetad::GetAd;
using qvgetad::MediaKind;
using support::PricedAd;

using Answer = support::Answer3;

// Encodes one seat bid so a test can compare it whole. A seat bid with no bid encodes as "{}",
// which is how items that got nothing are told apart. A failed encode fails the calling test.
std::string JsonOf(const openrtb3::SeatBid& seat) {
  std::string json;
  EXPECT_EQ(qvjson::Encode(seat, json), qvjson::EncodeStatus::kOk);
  return json;
}

// The bid id the fake store hands out. The answer's "bidid" and "id" both carry it, and every
// bidding answer must start with it.
constexpr const char* kBidId = "30aaaaaaaaaaaaaaaaaaaaaaaa_20261214143";
// An item whose placement asks for all four kinds.
constexpr const char* kEveryKind =
    R"({"id":"1","spec":{"placement":{"display":{"ctype":[1,2],"displayfmt":[{"w":300,"h":250}],)"
    R"("nativefmt":{"asset":[{"id":1,"title":{"len":90}}]}},"video":{"ctype":[3]},"audio":{"ctype":[4]}}}})";

// Fixture over the fake stores and stages. Each test fills ads_ with candidate lists keyed by item
// id and media kind, then sends a request through Dsp_adprocessing with Run and decodes the answer
// with Read.
class Pipeline3Test : public ::testing::Test {
 protected:
  // All three accounts have id 7 under key "k". "exchange" and "Rubicon Project" hold the
  // signature "sig-S", while "unsigned" holds an empty one, so a request without ds can match it.
  // The unrecorded bid id is the one the answer to an unknown exchange carries.
  Pipeline3Test() {
    fakes_.store.bid_id = kBidId;
    fakes_.store.unrecorded_bid_id = "30bbbbbbbbbbbbbbbbbbbbbbbb_20261214143";
    for (const char* name : {"exchange", "Rubicon Project", "unsigned"}) {
      qvad::ExchangeAccount account;
      account.id = 7;
      account.digital_signature = name == std::string("unsigned") ? "" : "sig-S";
      fakes_.store.accounts[{name, "k"}] = account;
    }
  }

  // A request of `items` (JSON objects joined by commas) signed with the right signature; `more` adds members.
  static std::string Request(const std::string& items, const std::string& more = "") {
    // Example: Request(R"({"id":"1"})", R"("at":2)") gives
    // {"id":"r","source":{"ds":"sig-S"},"item":[{"id":"1"}],"at":2}.
    return R"({"id":"r","source":{"ds":"sig-S"},"item":[)" + items + "]" + (more.empty() ? "" : "," + more) + "}";
  }

  // Runs one request as exchange `dsp` with key "k". The Host, without its port, becomes the ad
  // domain. Work put into `after` runs only after the answer is built, and the count of stored
  // records is compared on each side of that step.
  qvad::ResponseArray Run(const std::string& request_json, const std::string& dsp = "exchange") {
    openrtb3::Request req;
    EXPECT_TRUE(qvjson::Decode(request_json, req).ok()) << request_json;
    // Reset on each run so members set by an earlier request cannot carry into this one.
    details_ = qvrequest::RequestDetails();
    details_.Set("dsp_name", dsp);
    details_.Set("key", "k");
    details_.Set("Host", "exchange.example:443");
    details_.Set("cookie", "");
    qvad::AfterAnswer after;
    qvad::ResponseArray map = qvad::Dsp_adprocessing(req, details_, fakes_.parts, after);
    // stored_before_ holds the count left by the previous Run. This fails if Dsp_adprocessing
    // wrote a response record itself rather than leaving it to the deferred work.
    EXPECT_EQ(fakes_.store.responses.size(), stored_before_) << "stored before the answer";
    after.RunNow();
    stored_before_ = fakes_.store.responses.size();
    return map;
  }

  // Decodes the answer's JSON into the typed Answer3 so tests can check single members. On failure
  // the raw JSON is shown.
  static Answer Read(const qvad::ResponseArray& map) {
    Answer answer;
    EXPECT_TRUE(qvjson::Decode(map.ToJson(), answer).ok()) << map.ToJson();
    return answer;
  }

  support::FakePipelineParts fakes_;
  // Shortcuts into the fakes. They are declared after fakes_, so they bind to a member that is
  // already built.
  std::map<std::pair<std::string, MediaKind>, qvgetad::CandidateList>& ads_ = fakes_.stages.ads;
  const std::vector<support::StoredResponse>& stored_ = fakes_.store.responses;
  qvrequest::RequestDetails details_;
  size_t stored_before_ = 0;
};

// Each row sends one request. A "bid" row must start with the bid id and record account 7. Any
// other row must match the whole answer exactly, record no account, log the listed lines and never
// log signature text. The match is exact, so a change of case or a trailing space refuses the
// request.
TEST_F(Pipeline3Test, DigitalSignatureDecidesBeforeAnythingIsRecorded) {
  ads_[{"1", MediaKind::kBanner}] = {PricedAd(1, 10, "1")};
  const std::string item = R"({"id":"1","spec":{"placement":{"display":{"displayfmt":[{"w":300,"h":250}]}}}})";
  const std::string not_match = R"({"nbr":1})";
  const std::string no_account = R"({"id":"30bbbbbbbbbbbbbbbbbbbbbbbb_20261214143","nbr":8,"seatbid":null})";
  struct Row {
    const char* what;
    std::string dsp, source;  // source: the request's "source" member, or "" for none
    std::string want;         // the whole answer, or "bid"
  } rows[] = {
      {"the account's signature", "exchange", R"({"ds":"sig-S"})", "bid"},
      {"another signature", "exchange", R"({"ds":"sig-T"})", not_match},
      {"the signature in other letter case", "exchange", R"({"ds":"SIG-S"})", not_match},
      {"a longer signature", "exchange", R"({"ds":"sig-S "})", not_match},
      {"a source without ds", "exchange", R"({"tid":"t"})", not_match},
      {"no source", "exchange", "", not_match},
      {"no signature on either side", "unsigned", "", "bid"},
      {"a signature the account does not have", "unsigned", R"({"ds":"sig-S"})", not_match},
      {"unknown exchange without ds", "nobody", "", no_account},
      {"unknown exchange with ds", "nobody", R"({"ds":"sig-S"})", not_match},
  };
  for (const Row& row : rows) {
    // Cleared on each row so each row's recorded accounts are checked on their own.
    fakes_.store.recorded_dsp_ids.clear();
    store_testing::LogCapture log;
    // Built here instead of with Request() because rows need no source, a source without ds, or
    // another ds.
    const std::string request =
        R"({"id":"r",)" + (row.source.empty() ? "" : R"("source":)" + row.source + ",") + R"("item":[)" + item + "]}";
    const std::string json = Run(request, row.dsp).ToJson();
    if (row.want == "bid") {
      EXPECT_EQ(json.rfind(std::string(R"({"bidid":")") + kBidId, 0), 0u) << row.what << ": " << json;
      EXPECT_EQ(fakes_.store.recorded_dsp_ids, std::vector<int64_t>{7}) << row.what;
      continue;
    }
    EXPECT_EQ(json, row.want) << row.what;
    EXPECT_TRUE(fakes_.store.recorded_dsp_ids.empty()) << row.what << ": nothing is recorded";
    // A refused signature logs one line. An unknown exchange logs the refusal naming it, then the
    // answer it sends.
    const std::vector<std::string> logged =
        row.want == not_match ? std::vector<std::string>{"Digital Signature Not Match"}
                              : std::vector<std::string>{
                                    "Bid request refused: no active exchange account is named " + row.dsp, no_account};
    EXPECT_EQ(log.Messages(), logged) << row.what;
    EXPECT_EQ(log.Text().find("sig-"), std::string::npos) << row.what << ": a signature was logged";
  }
  // The two bidding rows are "the account's signature" and "no signature on either side". No
  // refused row stores anything.
  EXPECT_EQ(stored_.size(), 2u) << "only the two bids leave a response record";
}

// Items in request order; per item banner, native, video, audio; the seat of the last bid; the response record
// names the last bid of the whole answer.
TEST_F(Pipeline3Test, ItemsAndKindsInOrder) {
  // Only item 1 has candidates for each kind. Items 4 and 5 have a banner each, and items 2 and 3
  // have none.
  GetAd audio = PricedAd(4, 40, "1");
  audio.Clientname = "Audio Co";
  ads_[{"1", MediaKind::kBanner}] = {PricedAd(1, 10, "1")};
  ads_[{"1", MediaKind::kNative}] = {PricedAd(2, 20, "1")};
  ads_[{"1", MediaKind::kVideo}] = {PricedAd(3, 30, "1")};
  ads_[{"1", MediaKind::kAudio}] = {audio};
  ads_[{"4", MediaKind::kBanner}] = {PricedAd(5, 50, "1")};
  ads_[{"5", MediaKind::kBanner}] = {PricedAd(6, 60, "1")};
  // Item 1 asks for all four kinds, item 2 has no placement, item 3 has a display with ctype but
  // no format, item 4 has a 1x1 banner, and item 5 has an empty displayfmt list.
  const Answer answer = Read(Run(Request(
      std::string(kEveryKind) + R"(,{"id":"2","spec":{}},{"id":"3","spec":{"placement":{"display":{"ctype":[1]}}}},)"
                                R"({"id":"4","spec":{"placement":{"display":{"displayfmt":[{"w":1,"h":1}]}}}},)"
                                R"({"id":"5","spec":{"placement":{"display":{"displayfmt":[]}}}}]})")));
  ASSERT_EQ(answer.Seatbid.size(), 5u);
  std::vector<std::string> mids;
  for (const auto& bid : answer.Seatbid[0].Bid) mids.push_back(bid.MID);
  EXPECT_EQ(mids, (std::vector<std::string>{"1", "2", "3", "4"}));
  // The seat text is taken from the last bid of the item, the audio ad of client "Audio Co". Its
  // form is covered by the 2.5 tests.
  EXPECT_EQ(answer.Seatbid[0].Seat, "Audio_Co_12");
  EXPECT_EQ(JsonOf(answer.Seatbid[1]), "{}") << "an item without a placement";
  EXPECT_EQ(JsonOf(answer.Seatbid[2]), "{}") << "a display with neither format";
  ASSERT_EQ(answer.Seatbid[3].Bid.size(), 1u);
  EXPECT_EQ(answer.Seatbid[3].Bid[0].Item, "4");
  ASSERT_EQ(answer.Seatbid[4].Bid.size(), 1u) << "an empty displayfmt list still asks for a banner";
  // One record for the whole answer. It names ad 6, the banner of item 5 and the last bid overall.
  ASSERT_EQ(stored_.size(), 1u);
  EXPECT_EQ(stored_[0].ad_id, 6);
}

TEST_F(Pipeline3Test, BidMembers) {
  GetAd banner = PricedAd(154, 42, "2.50", "1.75");
  banner.Deal_id = "d1";
  GetAd native = PricedAd(155, 43, "2");
  native.Title = "Native title";
  GetAd video = PricedAd(156, 44, "3");
  video.Vast_video_duration = {30, true};
  GetAd audio = PricedAd(157, 45, "2.75");  // no duration
  ads_[{"1", MediaKind::kBanner}] = {banner};
  ads_[{"1", MediaKind::kNative}] = {native};
  ads_[{"1", MediaKind::kVideo}] = {video};
  ads_[{"1", MediaKind::kAudio}] = {audio};
  // The TIMESTAMP macro must fall between these two reads of the clock.
  const int64_t before = std::time(nullptr);
  const qvad::ResponseArray map = Run(Request(kEveryKind, R"("context":{"user":{"buyeruid":"viewer-1"}})"));
  const int64_t after = std::time(nullptr);
  const Answer answer = Read(map);
  ASSERT_EQ(answer.Seatbid.size(), 1u);
  ASSERT_EQ(answer.Seatbid[0].Bid.size(), 4u);

  const std::string notice = "https://bidder.example:8080/";
  for (const openrtb3::Bid& bid : answer.Seatbid[0].Bid) {
    SCOPED_TRACE(bid.MID);
    EXPECT_EQ(bid.ID.size(), 16u);
    EXPECT_EQ(bid.Item, "1");
    // Example: ad 154 gives 154 - 112 = 42, its campaign.
    EXPECT_EQ(bid.CID, std::to_string(std::stoi(bid.MID) - 112));  // ads 154-157 are of campaigns 42-45
    EXPECT_EQ(bid.NURL.rfind(notice + "win_notice?", 0), 0u) << bid.NURL;
    EXPECT_NE(bid.NURL.find("${OPENRTB_PRICE}"), std::string::npos) << bid.NURL;
    EXPECT_EQ(bid.BURL.rfind(notice + "billing_notice?", 0), 0u) << bid.BURL;
    EXPECT_EQ(bid.LURL.rfind(notice + "loss_notice?", 0), 0u) << bid.LURL;
    EXPECT_TRUE(bid.Ext.empty());
    ASSERT_EQ(bid.Macro.size(), 2u);
    EXPECT_EQ(bid.Macro[0].Key, "TIMESTAMP");
    const int64_t stamp = std::stoll(bid.Macro[0].Value);
    EXPECT_TRUE(stamp >= before && stamp <= after) << bid.Macro[0].Value;
    EXPECT_EQ(bid.Macro[1].Key, "CLICKURL");
    EXPECT_EQ(bid.Macro[1].Value.rfind(notice + "click_url?bannerid=" + bid.MID + "&", 0), 0u) << bid.Macro[1].Value;
    EXPECT_NE(bid.Macro[1].Value.find("&cookieid=viewer-1&"), std::string::npos) << bid.Macro[1].Value;
    ASSERT_TRUE(bid.Media && bid.Media->Ad);
    EXPECT_EQ(bid.Media->Ad->ID, bid.MID);
    EXPECT_EQ(bid.Media->Ad->Adomain, qvjson::List<std::string>{"exchange.example"});
    EXPECT_EQ(bid.Media->Ad->Lang, "en");
  }
  const openrtb3::Bid& b = answer.Seatbid[0].Bid[0];
  // The banner's revenues are 2.50 and 1.75, and its price 1.76 is the second revenue plus one
  // cent.
  EXPECT_DOUBLE_EQ(b.Price, 1.76);
  EXPECT_EQ(b.Deal, "d1");
  ASSERT_TRUE(b.Media->Display);
  EXPECT_EQ(b.Media->Display->Ctype, (qvjson::List<int64_t>{1, 2}));
  // Only the banner carries the deal and an image markup. The native bid carries no deal and its
  // content goes in the native assets, not in adm.
  EXPECT_NE(b.Media->Display->Adm.find("imageAd"), std::string::npos) << b.Media->Display->Adm;
  EXPECT_TRUE(b.Media->Ad->Attr.empty());

  const openrtb3::Bid& n = answer.Seatbid[0].Bid[1];
  EXPECT_TRUE(n.Deal.empty());
  ASSERT_TRUE(n.Media->Display && n.Media->Display->Native);
  EXPECT_TRUE(n.Media->Display->Adm.empty());
  EXPECT_EQ(n.Media->Display->Ctype, (qvjson::List<int64_t>{1, 2}));
  ASSERT_EQ(n.Media->Display->Native->Asset.size(), 1u);
  ASSERT_TRUE(n.Media->Display->Native->Asset[0].Title);
  EXPECT_EQ(n.Media->Display->Native->Asset[0].Title->Text, "Native title");

  const openrtb3::Bid& v = answer.Seatbid[0].Bid[2];
  ASSERT_TRUE(v.Media->Video);
  EXPECT_FALSE(v.Media->Display || v.Media->Audio);
  EXPECT_EQ(v.Media->Video->Dur, 30);
  EXPECT_EQ(v.Media->Video->Adm, "<VAST>156</VAST>");
  EXPECT_EQ(v.Media->Video->Ctype, qvjson::List<int64_t>{3});
  // The Attr 16 on video and audio comes from the fake VAST builder.
  EXPECT_EQ(v.Media->Ad->Attr, qvjson::List<int64_t>{16}) << "the VAST builder reports the ad skippable";

  const openrtb3::Bid& a = answer.Seatbid[0].Bid[3];
  ASSERT_TRUE(a.Media->Audio);
  EXPECT_EQ(a.Media->Audio->Adm, "<VAST>157</VAST>");
  EXPECT_EQ(a.Media->Audio->Ctype, qvjson::List<int64_t>{4});
  EXPECT_EQ(a.Media->Ad->Attr, qvjson::List<int64_t>{16});
  EXPECT_NE(map.ToJson().find(R"("audio":{"adm":"\u003cVAST\u003e157)"), std::string::npos)
      << "no dur without a duration\n"
      << map.ToJson();
  // The fake VAST builder records each price it is given. Only video and audio build documents, in
  // that order.
  EXPECT_EQ(fakes_.vast.prices, (std::vector<double>{v.Price, a.Price})) << "each document states its bid's price";
  EXPECT_DOUBLE_EQ(a.Price, 2.75);
  // The buyeruid is looked up once in the sync store and also appears as cookieid in the click
  // URL.
  EXPECT_EQ(fakes_.store.sync_lookups, std::vector<std::string>{"viewer-1"});
}

// The answer carries all five members whatever the exchange; without ads every item still has its seat bid and
// nothing is stored.
TEST_F(Pipeline3Test, AnswerShape) {
  // With no candidates, each of the two items still gets an empty seat bid, and the answer keeps
  // bidid, cur, ext, id and seatbid.
  const std::string no_bids = std::string(R"({"bidid":")") + kBidId + R"(","cur":"USD","ext":{"pixelurl":""},"id":")" +
                              kBidId + R"(","seatbid":[{},{}]})";
  EXPECT_EQ(Run(Request(std::string(kEveryKind) + R"(,{"id":"2","spec":{}})")).ToJson(), no_bids);
  EXPECT_TRUE(stored_.empty());
  ads_[{"1", MediaKind::kBanner}] = {PricedAd(1, 10, "1")};
  // Rubicon Project gets the same answer shape and still a loss URL.
  const Answer rubicon = Read(Run(Request(kEveryKind), "Rubicon Project"));
  EXPECT_EQ(rubicon.Ext.view(), R"({"pixelurl":""})");
  ASSERT_EQ(rubicon.Seatbid.size(), 1u);
  ASSERT_EQ(rubicon.Seatbid[0].Bid.size(), 1u);
  EXPECT_FALSE(rubicon.Seatbid[0].Bid[0].LURL.empty()) << "no exchange variant in 3.0";
  EXPECT_EQ(stored_.size(), 1u);
}

// The request-extension stage runs for every kind of every item when the request has "ext", never without; the
// metric stage only for an item with metrics, never for native.
TEST_F(Pipeline3Test, StageChainPerKind) {
  using Stage = support::FakeStages::Stage;
  // Every kind of both items has a candidate, so all eight bids are made in both cases.
  for (const char* id : {"1", "2"}) {
    for (MediaKind kind : {MediaKind::kBanner, MediaKind::kNative, MediaKind::kVideo, MediaKind::kAudio}) {
      ads_[{id, kind}] = {PricedAd(1, 10, "1")};
    }
  }
  std::string second = kEveryKind;
  // The second item gets id "2" and a metric list. The 8 is the length of "id":"1".
  second.replace(second.find(R"("id":"1")"), 8, R"("id":"2","metric":[{"type":"viewability","value":0.8}])");
  struct Case {
    std::string more;
    size_t extension, metric;
  } cases[] = {
      {R"("ext":{"ssp":"x"})", 8, 3},
      {"", 0, 3},
  };
  for (const Case& c : cases) {
    fakes_.stages.ran.clear();
    const Answer answer = Read(Run(Request(std::string(kEveryKind) + "," + second, c.more)));
    ASSERT_EQ(answer.Seatbid.size(), 2u);
    EXPECT_EQ(answer.Seatbid[0].Bid.size() + answer.Seatbid[1].Bid.size(), 8u);
    EXPECT_EQ(std::count(fakes_.stages.ran.begin(), fakes_.stages.ran.end(), Stage::kExtension), c.extension) << c.more;
    EXPECT_EQ(std::count(fakes_.stages.ran.begin(), fakes_.stages.ran.end(), Stage::kMetric), c.metric) << c.more;
  }
}

// The candidate's revenues are 15 and 12, and "at":2 is sent. A floor of 14.5 lifts the price to
// 14.51. A floor in EUR leaves it at the second revenue plus one cent, 12.01. A floor of 15.5 is
// above 15, so the item keeps its seat bid but has no bid.
TEST_F(Pipeline3Test, PriceMeetsTheItemFloor) {
  struct Case {
    const char* item;  // members of the item
    std::optional<double> want;
  } cases[] = {
      {R"("flr":14.5)", 14.51},
      {R"("flr":14.5,"flrcur":"USD")", 14.51},
      {R"("flr":14.5,"flrcur":"EUR")", 12.01},
      {R"("flr":15.5)", std::nullopt},
  };
  ads_[{"1", MediaKind::kBanner}] = {PricedAd(1, 10, "15", "12")};
  for (const Case& c : cases) {
    const Answer answer = Read(
        Run(Request(std::string(R"({"id":"1",)") + c.item + R"(,"spec":{"placement":{"display":{"displayfmt":[]}}}})",
                    R"("at":2)")));
    ASSERT_EQ(answer.Seatbid.size(), 1u) << c.item;
    ASSERT_EQ(answer.Seatbid[0].Bid.size(), c.want ? 1u : 0u) << c.item;
    if (c.want) {
      EXPECT_DOUBLE_EQ(answer.Seatbid[0].Bid[0].Price, *c.want) << c.item;
    }
  }
}

// A revenue that is NULL (read as empty), 0 or no number would bid nothing: no bid, neither with a second revenue.
TEST_F(Pipeline3Test, NoBidAtNoPrice) {
  // Each revenue gives an empty seat bid for the item, even though a second revenue of 12 is
  // present.
  for (const char* revenue : {"", "0", "abc"}) {
    ads_[{"1", MediaKind::kBanner}] = {PricedAd(1, 10, revenue, "12")};
    const Answer answer =
        Read(Run(Request(R"({"id":"1","spec":{"placement":{"display":{"displayfmt":[]}}}})", R"("at":2)")));
    ASSERT_EQ(answer.Seatbid.size(), 1u) << revenue;
    EXPECT_TRUE(answer.Seatbid[0].Bid.empty()) << revenue;
  }
}

// A failure while bidding answers once: "nbr" 1 and the items finished before it; nothing is stored.
TEST_F(Pipeline3Test, FailureAnswersOnceWithTheSeatBidsFinishedSoFar) {
  // Item 1's banner bids, and item 2's video throws in the fake VAST builder. The answer holds
  // only item 1's seat bid with nbr 1 and no bidid or ext, and the log shows the recovered error.
  store_testing::LogCapture log;
  ads_[{"1", MediaKind::kBanner}] = {PricedAd(1, 10, "1")};
  ads_[{"2", MediaKind::kVideo}] = {PricedAd(2, 20, "1")};
  fakes_.vast.throw_for = "2";
  std::string second = kEveryKind;
  second.replace(second.find(R"("id":"1")"), 8, R"("id":"2")");
  const qvad::ResponseArray map = Run(Request(std::string(kEveryKind) + "," + second));
  const Answer answer = Read(map);
  EXPECT_EQ(answer.ID, kBidId);
  EXPECT_EQ(answer.Nbr, 1);
  EXPECT_FALSE(map.Has("bidid") || map.Has("ext"));
  ASSERT_EQ(answer.Seatbid.size(), 1u);
  ASSERT_EQ(answer.Seatbid[0].Bid.size(), 1u);
  EXPECT_EQ(answer.Seatbid[0].Bid[0].MID, "1");
  EXPECT_TRUE(stored_.empty());
  EXPECT_NE(log.Text().find("Error occured :  vast failed  Recovered from panic"), std::string::npos) << log.Text();
}

}  // namespace
