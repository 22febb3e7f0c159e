// The 2.5 pipeline with stand-in stores and searches: answer shapes, ad choice, price and floors, markup, seat,
// the exchange variant, the account store failing and the failure guard.
#include "qvad/pipeline25.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>

#include "json/decode.h"
#include "qvad/bid_choice.h"
#include "qvad/stage_chain.h"
#include "support/fake_pipeline_parts.h"
#include "support/store_testing.h"

namespace {

using qvgetad::GetAd;
using qvgetad::MediaKind;

// Revenue and second revenue go in as text, so the price cases below can feed values that are
// empty, no number or missing (nullopt) and see how the pipeline reads them.
GetAd Ad(int64_t id, int64_t campaign, std::string revenue, std::optional<std::string> second = std::nullopt) {
  return support::PricedAd(id, campaign, std::move(revenue), std::move(second));
}

// Every test shares one FakePipelineParts, which holds the store, the stages and the VAST part.
// Run drives the pipeline over it, and the members after it expose what the fakes saw.
class Pipeline25Test : public ::testing::Test {
 protected:
  Pipeline25Test() {
    // Both dsp names get an account with id 7 and web_response_type "xml", filed under key "k"
    // only. A request sent with any other key finds no account, which the unknown-exchange cases
    // rely on, and a recorded request shows dsp id 7.
    for (const char* name : {"exchange", "Rubicon Project"}) {
      qvad::ExchangeAccount account;
      account.id = 7;
      account.web_response_type = "xml";
      fakes_.store.accounts[{name, "k"}] = account;
    }
  }

  // Run decodes the request and fills the request details, then runs either the whole pipeline or,
  // with halves_ set, its two halves. It then checks that nothing stored ran early, runs the work
  // left for after the answer, and returns the answer.
  qvad::ResponseArray Run(const std::string& request_json, const std::string& dsp = "exchange",
                          const std::string& key = "k") {
    openrtb25::BidRequest req;
    // EXPECT rather than ASSERT: a request that fails to decode is reported with its JSON, and the
    // run still goes on.
    EXPECT_TRUE(qvjson::Decode(request_json, req).ok()) << request_json;
    // The details are reset on every run because tests read them afterwards, for example dsp_id,
    // so a value from an earlier run must not leak in.
    details_ = qvrequest::RequestDetails();
    details_.Set("dsp_name", dsp);
    details_.Set("key", key);
    details_.Set("Host", "exchange.example:443");
    details_.Set("cookie", "");
    qvad::AfterAnswer after;
    qvad::ResponseArray map;
    if (!halves_) {
      map = qvad::Dsp_adprocessing25(req, details_, fakes_.parts, after);
    } else {
      qvad::RecordingBid bid;
      bool recorded = false;
      // BeginBid25 fills map itself when it answers at once (kAnswered). The callback only marks
      // that the request record is done.
      start_ = qvad::BeginBid25(req, details_, fakes_.parts, after, map, bid, [&] { recorded = true; });
      // With kRecording the fake store has already recorded synchronously, so the second half can
      // follow right away on this thread.
      if (start_ == qvad::BidStart::kRecording) {
        EXPECT_TRUE(recorded) << "the stand-in store records at once";
        std::optional<qvad::ResponseArray> tried;
        // TryFinishBid25 returns nullopt when it would have to wait for a store. FinishBid25 then
        // runs with the same bid and after, so a dropped attempt must leave both as if untouched.
        if (try_first_) tried = qvad::TryFinishBid25(req, details_, fakes_.parts, bid, after);
        tried_ = tried.has_value();
        if (!tried_) {
          EXPECT_TRUE(after.empty()) << "a dropped attempt leaves no work behind";
        }
        map = tried ? std::move(*tried) : qvad::FinishBid25(req, details_, fakes_.parts, bid, after);
      } else if (start_ == qvad::BidStart::kMustWait) {
        map = qvad::Dsp_adprocessing25(req, details_, fakes_.parts, after);
      }
    }
    // Nothing that follows the answer may have run before the pipeline handed it back.
    EXPECT_EQ(fakes_.store.responses.size(), stored_before_);
    // The work queued in after runs here, on this thread, so a test can read stored_ as soon as
    // Run returns. The count is then moved forward so the next run's check starts from it.
    after.RunNow();
    stored_before_ = fakes_.store.responses.size();
    return map;
  }

  support::FakePipelineParts fakes_;
  // ads_ maps an impression id and media kind to the candidates that search finds. Like stored_,
  // it binds into fakes_, which must therefore be declared above it so that it is built first.
  std::map<std::pair<std::string, MediaKind>, qvgetad::CandidateList>& ads_ = fakes_.stages.ads;
  const std::vector<support::StoredResponse>& stored_ = fakes_.store.responses;
  qvrequest::RequestDetails details_;
  size_t stored_before_ = 0;
  // These three flags steer Run's halves path. Tests set them before calling Run, and tried_ is
  // written back by Run.
  bool halves_ = false;     // Run begins the pipeline without waiting and finishes it once recorded
  bool try_first_ = false;  // ... trying the second half where no store may be waited for first
  bool tried_ = false;      // the attempt answered
  // Value-initialized. Only runs made with halves_ set write it.
  qvad::BidStart start_{};
};

TEST_F(Pipeline25Test, UnknownExchangeIsAnsweredAndLoggedButNotRecorded) {
  store_testing::LogCapture log;
  // Key "wrong" matches no account, so the caller is refused: nbr 8, no request record, no
  // preference lookup, nothing stored and dsp_id left at 0.
  auto map = Run(R"({"id":"r","imp":[{"id":"1","banner":{}}],"user":{"buyeruid":"viewer-1"}})", "exchange", "wrong");
  // The fake parts hand out the same id on every run, so the answer can be compared as a whole
  // string.
  const std::string answer = R"({"id":"25bbbbbbbbbbbbbbbbbbbbbbbb_20261214143","nbr":8,"seatbid":null})";
  EXPECT_EQ(map.ToJson(), answer);
  EXPECT_TRUE(fakes_.store.recorded_dsp_ids.empty());
  EXPECT_TRUE(fakes_.store.sync_lookups.empty()) << "no preference is read for an unknown caller";
  EXPECT_TRUE(stored_.empty());
  EXPECT_EQ(details_.Int("dsp_id"), 0);
  // The refusal line comes before the answer, which is logged as well. The wrong key is never
  // written.
  const std::vector<std::string> logged = {"Bid request refused: no active exchange account is named exchange", answer};
  EXPECT_EQ(log.Messages(), logged);
  EXPECT_EQ(log.Text().find("wrong"), std::string::npos) << "the key was logged";
}

// The pipeline begun without waiting for a store and finished once the record is done answers, stores and asks
// the stores in order as the whole pipeline does; a caller whose account needs a round trip is left to the
// whole pipeline.
TEST_F(Pipeline25Test, TheTwoHalvesAnswerAsTheWholePipelineDoes) {
  // Both ads sit on impression 1. Viewer-1's preference names ad 155 of campaign 43, so cookie
  // sync picks 155, which is why the bidding cases end with "155", the id of the stored ad.
  ads_[{"1", MediaKind::kBanner}] = {Ad(154, 42, "2.50", "1.75"), Ad(155, 43, "2.50", "1.75")};
  fakes_.store.preferences["viewer-1"] = {155, 43};
  const std::string request = R"({"id":"r","imp":[{"id":"1","banner":{}}],"user":{"buyeruid":"viewer-1"}})";
  // Held by reference so that each case's setup can flip the store's failure switches.
  support::FakeBidStore& store = fakes_.store;
  struct Case {
    const char* what;
    std::function<void()> setup;
    std::string key;
    qvad::BidStart start;
    // This is the last entry of the whole run's seen list. It is the stored ad id for a bid, a
    // store step when something was looked up but nothing was stored, and the answer itself when
    // the store saw nothing.
    std::string last;  // of what was seen
  } cases[] = {
      {"a bid", [] {}, "k", qvad::BidStart::kRecording, "155"},
      {"an unknown exchange", [] {}, "wrong", qvad::BidStart::kAnswered,
       R"({"id":"25bbbbbbbbbbbbbbbbbbbbbbbb_20261214143","nbr":8,"seatbid":null})"},
      {"the account store failing", [&] { store.account_failure = "gone"; }, "k", qvad::BidStart::kAnswered,
       R"({"nbr":1})"},
      {"a request not recorded", [&] { store.records_requests = false; }, "k", qvad::BidStart::kRecording,
       "sync dropped"},
      {"an account that needs a round trip", [&] { store.accounts_known = false; }, "k", qvad::BidStart::kMustWait,
       "155"},
  };
  // The answer with each bid's own random id left out, what the stores were asked and what was stored.
  auto run = [&](bool halves, const std::string& key) {
    halves_ = halves;
    // Store steps and stored responses are counted before the run, so only entries from this run
    // are collected below.
    const size_t steps = store.steps.size(), stored = stored_.size();
    std::vector<std::string> seen{
        std::regex_replace(Run(request, "exchange", key).ToJson(), std::regex(R"("id":"[0-9a-f]{16}")"), R"("id":"")")};
    seen.insert(seen.end(), store.steps.begin() + static_cast<std::ptrdiff_t>(steps), store.steps.end());
    for (size_t i = stored; i < stored_.size(); ++i) seen.push_back(std::to_string(stored_[i].ad_id));
    return seen;
  };
  // The three switches are restored before each setup, so one case's failure does not carry into
  // the next.
  for (const Case& c : cases) {
    store.account_failure.reset();
    store.records_requests = true;
    store.accounts_known = true;
    c.setup();
    // The whole pipeline runs first and the halves second, on the same store. Run's stored_before_
    // keeps counting across both runs.
    const std::vector<std::string> whole = run(false, c.key);
    const std::vector<std::string> halves = run(true, c.key);
    EXPECT_EQ(halves, whole) << c.what;
    // start_ comes from the halves run, which ran last.
    EXPECT_EQ(start_, c.start) << c.what;
    EXPECT_EQ(whole.back(), c.last) << c.what;
  }
}

// The second half tried where no store may be waited for answers as the finished one does, log lines and
// records included, when nothing it needs would ask a store; otherwise it leaves nothing behind (no answer, no
// work, no log line) and the second half run where waiting is allowed answers as if it had not been tried.
TEST_F(Pipeline25Test, TheTriedSecondHalfAnswersAsTheFinishedOneOrLeavesNothing) {
  // Impressions 1 and 2 both have banner ads. Impression 2 also has a video ad, which only the
  // with_video request asks for.
  ads_[{"1", MediaKind::kBanner}] = {Ad(154, 42, "2.50", "1.75"), Ad(155, 43, "2.50", "1.75")};
  ads_[{"2", MediaKind::kBanner}] = {Ad(156, 44, "2.50")};
  ads_[{"2", MediaKind::kVideo}] = {Ad(157, 45, "2.50")};
  fakes_.store.preferences["viewer-1"] = {155, 43};
  const std::string banners =
      R"({"id":"r","imp":[{"id":"1","banner":{}},{"id":"2","banner":{}}],"user":{"buyeruid":"viewer-1"}})";
  // This request has no user and so no buyer id. The viewer gets a random cookie id, which fixed
  // blanks.
  const std::string with_video = R"({"id":"r","imp":[{"id":"1","banner":{}},{"id":"2","banner":{},"video":{}}]})";
  support::FakeStages& stages = fakes_.stages;
  struct Case {
    const char* what;
    std::string request;
    std::function<void()> setup;
    bool tried;
    // The tried run's stage count should be the finished run's count plus this number. With the
    // store asked at impression 2, the dropped attempt first ran impression 1's search, targeting
    // and source, then impression 2's search: 4 stages. No metric stage runs, because these
    // impressions carry no metric list.
    size_t stages_tried;  // stages the dropped attempt ran
  } cases[] = {
      {"everything at hand", banners, [] {}, true, 0},
      {"a search that asks a store", banners, [&] { stages.asks_store = {"1"}; }, false, 1},
      {"a later search that asks a store", banners, [&] { stages.asks_store = {"2"}; }, false, 4},
      {"a kind whose search always asks", with_video, [&] { stages.always_asks_store = {MediaKind::kVideo}; }, false,
       0},
      {"a preference still on its way", banners, [&] { fakes_.store.preferences_at_hand = false; }, false, 0},
  };
  // Set once, so both runs in every case take the halves path, differing only in try_first_.
  halves_ = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The stage and preference switches are reset before each case's setup.
    stages.asks_store.clear();
    stages.always_asks_store.clear();
    fakes_.store.preferences_at_hand = true;
    c.setup();
    auto run = [&](bool try_first, size_t& stages_run) {
      // Each run captures its own log, so the tried run's lines are compared against the finished
      // run's lines alone.
      store_testing::LogCapture log;
      try_first_ = try_first;
      stages.ran.clear();
      const size_t stored = stored_.size();
      // Each bid's id and a viewer without a buyer id are random.
      auto fixed = [](const std::string& text) {
        // Bid ids and a 36-hex-digit cookie id differ between runs, so both are blanked before the
        // texts are compared.
        return std::regex_replace(std::regex_replace(text, std::regex(R"("id":"[0-9a-f]{16}")"), R"("id":"")"),
                                  std::regex("cookieid=[0-9a-f]{36}"), "cookieid=");
      };
      std::vector<std::string> seen{fixed(Run(c.request).ToJson())};
      for (size_t i = stored; i < stored_.size(); ++i) seen.push_back(std::to_string(stored_[i].ad_id));
      for (const std::string& line : log.Messages()) seen.push_back(fixed(line));
      stages_run = stages.ran.size();
      return seen;
    };
    size_t finished_stages = 0, tried_stages = 0;
    // The finished run goes first. Its stage count is the baseline for the tried run's extra
    // stages.
    const std::vector<std::string> finished = run(false, finished_stages);
    const std::vector<std::string> tried = run(true, tried_stages);
    EXPECT_EQ(tried, finished);
    EXPECT_EQ(tried_, c.tried);
    // For example, with a later search asking a store, a finished run of N stages means the tried
    // run counted N + 4.
    EXPECT_EQ(tried_stages, finished_stages + c.stages_tried);
  }
}

TEST_F(Pipeline25Test, UnrecordedRequestAnswersNbr1) {
  // With the request not recorded, the answer is nbr 1 alone even though impression 1 has an ad,
  // and nothing is stored.
  fakes_.store.records_requests = false;
  ads_[{"1", MediaKind::kBanner}] = {Ad(1, 10, "1")};
  EXPECT_EQ(Run(R"({"id":"r","imp":[{"id":"1","banner":{}}],"user":{"buyeruid":"viewer-1"}})").ToJson(),
            R"({"nbr":1})");
  EXPECT_TRUE(stored_.empty());
  // The preference read that went out before the insert is dropped unread.
  EXPECT_EQ(fakes_.store.steps, (std::vector<std::string>{"sync started", "recorded", "sync dropped"}));
}

TEST_F(Pipeline25Test, AccountStoreFailureAnswersNbr1AloneAndIsLogged) {
  store_testing::LogCapture log;
  // A failing account read answers nbr 1 with no request record. The single log line carries the
  // store's message but never the key.
  fakes_.store.account_failure = "Lost connection to server during query";
  EXPECT_EQ(Run(R"({"id":"r","imp":[{"id":"1","banner":{}}]})", "exchange", "key-never-logged").ToJson(),
            R"({"nbr":1})");
  EXPECT_TRUE(fakes_.store.recorded_dsp_ids.empty()) << "no request record for a caller nobody knows";
  EXPECT_EQ(log.Messages(),
            std::vector<std::string>{"Exchange account not read from MySQL: Lost connection to server during query"});
  EXPECT_EQ(log.Text().find("key-never-logged"), std::string::npos);
}

TEST_F(Pipeline25Test, NoAdsGiveEmptySeatBidsAndNoRecord) {
  // Neither impression finds ads, so the answer holds one empty seatbid object per impression. The
  // request is still recorded under dsp id 7 and nothing is stored.
  auto map = Run(R"({"id":"r","imp":[{"id":"1","banner":{}},{"id":"2","video":{}}]})");
  EXPECT_EQ(map.ToJson(), R"({"bidid":"25aaaaaaaaaaaaaaaaaaaaaaaa_20261214143","cur":"USD","ext":{"pixelurl":""},)"
                          R"("id":"25aaaaaaaaaaaaaaaaaaaaaaaa_20261214143","seatbid":[{},{}]})");
  EXPECT_TRUE(stored_.empty());
  EXPECT_EQ(fakes_.store.recorded_dsp_ids, std::vector<int64_t>{7});
  EXPECT_EQ(details_.Int("dsp_id"), 7);
}

TEST_F(Pipeline25Test, BannerBidMembers) {
  ads_[{"1", MediaKind::kBanner}] = {Ad(154, 42, "2.50", "1.75")};
  // The request sets no "at", and the bid is priced like PriceTable's at 0 and 2 rows: second
  // revenue 1.75 plus 0.01 gives 1.76.
  auto map = Run(R"({"id":"r","imp":[{"id":"1","banner":{"w":300,"h":250}}]})");
  std::string json = map.ToJson();
  EXPECT_NE(json.find(R"("impid":"1","price":1.76,"adid":"154","nurl":"https://bidder.example:8080/win_notice?)"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find(R"("adomain":["exchange.example"],"cid":"42","crid":"154","h":250,"w":300,"ext":{"btype":1}}])"
                      R"(,"seat":"Blue_Sky_12"})"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("imageAd"), std::string::npos);  // web storage answers the image-ad XML
  ASSERT_EQ(stored_.size(), 1u);
  EXPECT_EQ(stored_[0].ad_id, 154);
  // The stored record is the full answer text, the same as the map's JSON.
  EXPECT_EQ(stored_[0].json, json);
}

// Worked through BidPrice with floor 0: at 1 bids the revenue, 2.50. At 2 or 0 it bids the second
// revenue plus a cent, 1.76. A second revenue that is empty or missing falls back to 2.50. "abc"
// counts as 0 and gives 0.01. A second revenue at or above the revenue is capped at 2.50.
TEST_F(Pipeline25Test, PriceTable) {
  struct Case {
    int64_t at;
    std::string revenue;
    std::optional<std::string> second;
    std::optional<double> want;  // nullopt: no bid
  } cases[] = {
      {1, "2.50", "1.75", 2.5},
      {2, "2.50", "1.75", 1.76},
      {0, "2.50", "1.75", 1.76},
      {2, "2.50", "", 2.5},
      {2, "2.50", "abc", 0.01},
      {2, "2.50", "2.50", 2.5},
      {2, "2.50", "9", 2.5},
      {2, "2.50", std::nullopt, 2.5},
      // A price of 0 or below makes no bid: revenue NULL (read as empty), 0, no number, below 0.
      {1, "x", std::nullopt, std::nullopt},
      {1, "", std::nullopt, std::nullopt},
      {2, "", "12", std::nullopt},
      {2, "0", "12", std::nullopt},
      {1, "0.0000", std::nullopt, std::nullopt},
      {2, "abc", "12", std::nullopt},
      {2, "-3", "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qvad::BidPrice(Ad(1, 1, c.revenue, c.second), c.at, 0), c.want)
        << c.at << " " << c.revenue << " " << c.second.value_or("<none>");
  }
}

// An ad with revenue (the cap) 15 and second revenue 12 bids 12.01 unless a floor asks for more: the matched
// deal's floor for a private-deal copy, else the impression's in dollars.
TEST_F(Pipeline25Test, PriceMeetsTheFloorUpToTheCap) {
  // Setting deal_floor makes the ad a private-deal copy with that matched floor. Such a floor
  // takes the place of the impression's floor.
  struct Case {
    const char* what;
    std::string imp;
    std::optional<double> deal_floor;
    int64_t at;
    std::optional<double> want;
  } cases[] = {
      {"no floor", R"({"id":"1"})", std::nullopt, 2, 12.01},
      {"impression floor below the price", R"({"id":"1","bidfloor":10})", std::nullopt, 2, 12.01},
      {"impression floor below the cap", R"({"id":"1","bidfloor":14.5})", std::nullopt, 2, 14.51},
      {"impression floor a cent under the cap", R"({"id":"1","bidfloor":14.995})", std::nullopt, 2, 15},
      {"impression floor equal to the cap", R"({"id":"1","bidfloor":15})", std::nullopt, 2, 15},
      {"impression floor above the cap", R"({"id":"1","bidfloor":15.5})", std::nullopt, 2, std::nullopt},
      {"impression floor in dollars", R"({"id":"1","bidfloor":14.5,"bidfloorcur":"USD"})", std::nullopt, 2, 14.51},
      {"impression floor in another currency", R"({"id":"1","bidfloor":14.5,"bidfloorcur":"EUR"})", std::nullopt, 2,
       12.01},
      {"first price over the floor", R"({"id":"1","bidfloor":14.5})", std::nullopt, 1, 15},
      {"first price under the floor", R"({"id":"1","bidfloor":16})", std::nullopt, 1, std::nullopt},
      {"deal floor below the price", R"({"id":"1"})", 10, 2, 12.01},
      {"deal floor below the cap", R"({"id":"1"})", 14.5, 2, 14.51},
      {"deal floor equal to the cap", R"({"id":"1"})", 15, 2, 15},
      {"deal floor above the cap", R"({"id":"1"})", 16, 2, std::nullopt},
      {"the deal's floor, not the impression's", R"({"id":"1","bidfloor":20})", 10, 2, 12.01},
      {"a deal without a floor", R"({"id":"1","bidfloor":20})", 0, 2, 12.01},
  };
  for (const Case& c : cases) {
    openrtb25::Impression imp;
    ASSERT_TRUE(qvjson::Decode(c.imp, imp).ok()) << c.imp;
    GetAd ad = Ad(1, 1, "15", "12");
    if (c.deal_floor) {
      ad.Matched_deal = "d1";
      ad.Matched_deal_floor = *c.deal_floor;
    }
    // BidFloor25 picks the floor from the ad and the impression, and BidPrice weighs it against
    // the cap.
    std::optional<double> price = qvad::BidPrice(ad, c.at, qvad::BidFloor25(ad, imp));
    ASSERT_EQ(price.has_value(), c.want.has_value()) << c.what;
    if (price) {
      EXPECT_DOUBLE_EQ(*price, *c.want) << c.what;
    }
  }
  // The floor goes in directly here, without an impression, to show that a revenue which is no
  // number loses to any floor.
  EXPECT_EQ(qvad::BidPrice(Ad(1, 1, "x", "12"), 2, 1), std::nullopt) << "a revenue that is no number meets no floor";
}

TEST_F(Pipeline25Test, DealCopyBidsOverItsFloorAndAnAdUnderItsFloorMakesNoBid) {
  // The copy carries two deals but matched d2, so the bid names d2 and bids 14.5 plus a cent.
  // Impression 2's floor of 15.5 is over the cap of 15, so that impression gets an empty seatbid.
  GetAd copy = Ad(1, 10, "15", "12");
  copy.Deal_id = "d1,d2";
  copy.Matched_deal = "d2";
  copy.Matched_deal_floor = 14.5;
  ads_[{"1", MediaKind::kBanner}] = {copy};
  ads_[{"2", MediaKind::kBanner}] = {Ad(2, 20, "15", "12")};
  std::string json =
      Run(R"({"id":"r","imp":[{"id":"1","banner":{}},{"id":"2","bidfloor":15.5,"banner":{}}]})").ToJson();
  EXPECT_NE(json.find(R"("impid":"1","price":14.51,"adid":"1")"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("dealid":"d2")"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("seat":"Blue_Sky_12"},{}])"), std::string::npos) << "impression 2: no bid\n" << json;
  ASSERT_EQ(stored_.size(), 1u);
  EXPECT_EQ(stored_[0].ad_id, 1);
}

// A banner whose storage type picks no markup makes no bid; the storage type is compared exactly, so "WEB"
// picks none. Every bid made carries its markup.
TEST_F(Pipeline25Test, BannerWithoutMarkupMakesNoBidAndEveryBidCarriesAdm) {
  // Ads made by Ad have storage type "web". Here "gif", "WEB" and "" pick no markup, and "html"
  // uses its template.
  GetAd gif = Ad(1, 10, "1"), upper = Ad(2, 20, "1"), html = Ad(3, 30, "1"), empty = Ad(4, 40, "1");
  gif.Storagetype = "gif";
  upper.Storagetype = "WEB";
  html.Storagetype = "html";
  html.Htmltemplate = "<b>ad</b>";
  empty.Storagetype = "";
  ads_[{"1", MediaKind::kBanner}] = {gif, upper};  // the first ad is chosen: no markup, no bid
  ads_[{"2", MediaKind::kBanner}] = {upper};
  ads_[{"3", MediaKind::kBanner}] = {html};
  ads_[{"3", MediaKind::kVideo}] = {Ad(5, 50, "1")};
  ads_[{"4", MediaKind::kBanner}] = {empty};
  ads_[{"5", MediaKind::kBanner}] = {Ad(6, 60, "1")};  // "web"
  // Both exchange variants must drop the same impressions.
  for (const char* dsp : {"exchange", "Rubicon Project"}) {
    std::string json = Run(R"({"id":"r","imp":[{"id":"1","banner":{}},{"id":"2","banner":{}},)"
                           R"({"id":"3","banner":{},"video":{}},{"id":"4","banner":{}},{"id":"5","banner":{}}]})",
                           dsp)
                           .ToJson();
    for (const char* none : {"\"impid\":\"1\"", "\"impid\":\"2\"", "\"impid\":\"4\""}) {
      EXPECT_EQ(json.find(none), std::string::npos) << dsp << " " << none << " " << json;
    }
    EXPECT_NE(json.find("\"impid\":\"5\""), std::string::npos) << dsp << " " << json;
    // Each search restarts one past the last hit, so every occurrence is counted.
    auto count = [&json](std::string_view what) {
      size_t n = 0;
      for (size_t at = json.find(what); at != std::string::npos; at = json.find(what, at + 1)) ++n;
      return n;
    };
    // There are three bids: impression 3 bids twice, once with its html banner and once with its
    // video, and impression 5 bids once.
    EXPECT_EQ(count("\"impid\""), 3u) << dsp << " " << json;
    EXPECT_EQ(count("\"adm\":\""), 3u) << dsp << " " << json;
    EXPECT_EQ(count("\"adm\":\"\""), 0u) << dsp << " " << json;
  }
}

TEST_F(Pipeline25Test, CookieSyncPrefersTheLastMatchingAd) {
  // Ads b and c both match the preference (ad 2, campaign 20). The later one, c, wins, as its seat
  // "Later_12" shows.
  GetAd a = Ad(1, 10, "1"), b = Ad(2, 20, "1"), c = Ad(2, 20, "1");
  c.Clientname = "Later";
  ads_[{"1", MediaKind::kBanner}] = {a, b, c};
  fakes_.store.preferences["viewer-1"] = {2, 20};
  std::string json = Run(R"({"id":"r","imp":[{"id":"1","banner":{}}],"user":{"buyeruid":"viewer-1"}})").ToJson();
  EXPECT_NE(json.find("\"seat\":\"Later_12\""), std::string::npos) << json;
  EXPECT_EQ(fakes_.store.sync_lookups, std::vector<std::string>{"viewer-1"});
  // The read is under way while the request is recorded, and collected after.
  EXPECT_EQ(fakes_.store.steps, (std::vector<std::string>{"sync started", "recorded", "sync taken"}));
  // Without a buyer id nothing is looked up and the first ad wins.
  json = Run(R"({"id":"r","imp":[{"id":"1","banner":{}}]})").ToJson();
  EXPECT_NE(json.find("\"adid\":\"1\""), std::string::npos) << json;
  // The second request has no buyer id, so the single lookup from the first run stays the only
  // one.
  EXPECT_EQ(fakes_.store.sync_lookups.size(), 1u);
}

TEST_F(Pipeline25Test, BannerAndVideoInOneSeatBidAndLastAdRecorded) {
  // Impression 1 has a banner ad and a video ad. Both bids go in one seatbid, banner first.
  // Impression 3 has no ads and gets an empty seatbid.
  ads_[{"1", MediaKind::kBanner}] = {Ad(1, 10, "1")};
  GetAd video = Ad(2, 20, "1");
  video.Clientname = "Video Co";
  ads_[{"1", MediaKind::kVideo}] = {video};
  ads_[{"2", MediaKind::kBanner}] = {Ad(3, 30, "1")};
  std::string json = Run(R"({"id":"r","imp":[{"id":"1","banner":{},"video":{}},{"id":"2","banner":{}},)"
                         R"({"id":"3","banner":{}}]})")
                         .ToJson();
  size_t banner = json.find("\"adid\":\"1\""), vid = json.find("\"adid\":\"2\"");
  ASSERT_NE(banner, std::string::npos);
  ASSERT_NE(vid, std::string::npos);
  EXPECT_LT(banner, vid);
  EXPECT_NE(json.find("\"attr\":[16]"), std::string::npos);
  EXPECT_NE(json.find("\"seat\":\"Video_Co_12\"},{\"bid\""), std::string::npos) << json;
  EXPECT_NE(json.find(",{}]"), std::string::npos) << json;  // impression 3 made no bid
  ASSERT_EQ(stored_.size(), 1u);
  // Only one response is stored: the last bid of the whole answer, ad 3 from impression 2.
  EXPECT_EQ(stored_[0].ad_id, 3);  // the last bid of the whole answer
}

TEST_F(Pipeline25Test, RubiconVariant) {
  // Under the Rubicon Project account the answer has no ext and no lurl.
  ads_[{"1", MediaKind::kBanner}] = {Ad(1, 10, "1")};
  ads_[{"1", MediaKind::kVideo}] = {Ad(2, 20, "1")};
  ads_[{"2", MediaKind::kBanner}] = {Ad(3, 10, "1")};
  std::string json =
      Run(R"({"id":"r","imp":[{"id":"1","banner":{},"video":{}},{"id":"2","banner":{}}]})", "Rubicon Project").ToJson();
  EXPECT_EQ(json.find("\"ext\""), std::string::npos) << json;
  EXPECT_EQ(json.find("\"lurl\""), std::string::npos) << json;
  // find and rfind agree only when the text appears at most once.
  EXPECT_EQ(json.find("/win_notice"), json.rfind("/win_notice")) << "only the video bid keeps its win notice";
  // Each bid's billing URL names its own impression, written out: the exchange fills in no impression id.
  for (const char* impid : {"1", "2"}) {
    // The query separators are matched as they appear escaped in the JSON text. The impid is
    // spelled out for each bid.
    EXPECT_NE(json.find(std::string("/billing_notice?auctionId=${AUCTION_ID}\\u0026bidid=25aaaaaaaaaaaaaaaaaaaaaaaa_"
                                    "20261214143\\u0026price=${AUCTION_PRICE}\\u0026impid=") +
                        impid + "\\u0026sig="),
              std::string::npos)
        << impid << " " << json;
  }
}

TEST_F(Pipeline25Test, FailureAnswersOnceWithTheSeatBidsFinishedSoFar) {
  ads_[{"1", MediaKind::kBanner}] = {Ad(1, 10, "1")};
  ads_[{"2", MediaKind::kVideo}] = {Ad(2, 20, "1")};
  // Building the VAST for impression 2 throws.
  fakes_.vast.throw_for = "2";
  std::string json =
      Run(R"({"id":"r","imp":[{"id":"1","banner":{}},{"id":"2","video":{}},{"id":"3","banner":{}}]})").ToJson();
  // rfind from position 0 acts as a starts-with check. The answer is nbr 1 with impression 1's
  // finished seatbid, nothing for impression 2, and nothing stored.
  EXPECT_EQ(json.rfind(R"({"id":"25aaaaaaaaaaaaaaaaaaaaaaaa_20261214143","nbr":1,"seatbid":[{"bid":[{"id":)", 0), 0u)
      << json;
  EXPECT_EQ(json.find("\"impid\":\"2\""), std::string::npos);
  EXPECT_TRUE(stored_.empty());
  fakes_.vast.throw_for = "1";
  ads_[{"1", MediaKind::kVideo}] = {Ad(2, 20, "1")};
  // When the failure hits the first impression, no seatbid has been finished, so seatbid is null.
  EXPECT_EQ(Run(R"({"id":"r","imp":[{"id":"1","video":{}}]})").ToJson(),
            R"({"id":"25aaaaaaaaaaaaaaaaaaaaaaaa_20261214143","nbr":1,"seatbid":null})");
}

// A stage that fails costs its own media kind only: the chain catches it, logs it and the request still bids.
TEST_F(Pipeline25Test, FailingStageDropsOnlyItsKind) {
  using Stage = support::FakeStages::Stage;
  store_testing::LogCapture log;
  // Each of the four stages is made to throw on impression 1 in turn. Impression 1 carries a
  // metric list, so the metric stage runs and can throw too.
  for (Stage stage : {Stage::kSearch, Stage::kTargeting, Stage::kSource, Stage::kMetric}) {
    ads_[{"1", MediaKind::kBanner}] = {Ad(1, 10, "1")};
    ads_[{"2", MediaKind::kBanner}] = {Ad(2, 20, "1")};
    fakes_.stages.throw_in = {{"1", stage}};
    std::string json = Run(R"({"id":"r","imp":[{"id":"1","banner":{},"metric":[{"type":"viewability","value":0.9}]},)"
                           R"({"id":"2","banner":{}}]})")
                           .ToJson();
    EXPECT_EQ(json.find("\"nbr\""), std::string::npos) << json;
    EXPECT_EQ(json.find("\"impid\":\"1\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"impid\":\"2\""), std::string::npos) << json;
  }
  int recovered = 0;
  // Each comparison adds 0 or 1, so the four failing stages must give exactly four recovery lines.
  for (const std::string& line : log.Messages())
    recovered += line == "Error occured :  stage failed  Recovered from panic";
  EXPECT_EQ(recovered, 4);
}

// The chain's order and conditions: metric only with a metric list and never for native; the request-extension
// filter only for OpenRTB 3.0.
TEST_F(Pipeline25Test, StageChainOrder) {
  using Stage = support::FakeStages::Stage;
  // The 2.5 requests below carry an ext, yet no extension stage is expected in either list.
  const std::vector<Stage> full = {Stage::kSearch, Stage::kTargeting, Stage::kSource, Stage::kMetric};
  const std::vector<Stage> no_metric = {Stage::kSearch, Stage::kTargeting, Stage::kSource};
  struct Case {
    const char* imp;
    std::vector<Stage> want;
  } cases[] = {
      {R"({"id":"1","banner":{},"metric":[{"type":"v"}]})", full},
      {R"({"id":"1","banner":{}})", no_metric},
      {R"({"id":"1","native":{"request":{"ver":"1.2"}},"metric":[{"type":"v"}]})", no_metric},
  };
  for (const auto& c : cases) {
    // Impression 1 gets a banner ad and a native ad, so both the banner case and the native case
    // find a candidate.
    ads_.clear();
    ads_[{"1", MediaKind::kBanner}] = {Ad(1, 10, "1")};
    ads_[{"1", MediaKind::kNative}] = {Ad(1, 10, "1")};
    fakes_.stages.ran.clear();
    // The request always carries ext, so an extension filter that wrongly ran for 2.5 would show
    // up in ran.
    Run(std::string(R"({"id":"r","ext":{"a":1},"imp":[)") + c.imp + "]}");
    EXPECT_EQ(fakes_.stages.ran, c.want) << c.imp;
  }
  // A search that finds nothing ends the chain.
  ads_.clear();
  fakes_.stages.ran.clear();
  // With no ads, search finds nothing and the chain stops there, even though the impression has
  // metrics.
  Run(R"({"id":"r","imp":[{"id":"1","banner":{},"metric":[{"type":"v"}]}]})");
  EXPECT_EQ(fakes_.stages.ran, std::vector<Stage>{Stage::kSearch});
}

}  // namespace

namespace {

// The same chain serves OpenRTB 3.0 items: the request-extension filter runs when the request carries an
// extension, the metric filter when the item has metrics.
TEST(StageChain, OpenRtb3ItemsRunTheExtensionFilter) {
  using Stage = support::FakeStages::Stage;
  // This test builds its own FakeStages, outside the fixture, with one video ad for item 1.
  support::FakeStages stages;
  stages.ads[{"1", MediaKind::kVideo}] = {Ad(1, 10, "1")};
  qvrequest::RequestDetails details;
  struct Case {
    const char* request;
    std::vector<Stage> want;
  } cases[] = {
      {R"({"id":"r","ext":{"ssp":"x"},"item":[{"id":"1","metric":[{"type":"v"}]}]})",
       {Stage::kSearch, Stage::kTargeting, Stage::kSource, Stage::kExtension, Stage::kMetric}},
      {R"({"id":"r","item":[{"id":"1"}]})", {Stage::kSearch, Stage::kTargeting, Stage::kSource}},
  };
  for (const auto& c : cases) {
    openrtb3::Request request;
    // Exactly one item must decode, since the input below reads Item[0].
    ASSERT_TRUE(qvjson::Decode(c.request, request).ok() && request.Item.size() == 1) << c.request;
    stages.ran.clear();
    const qvgetad::StageInput input(MediaKind::kVideo, request, request.Item[0], details);
    // The single video candidate passes every stage, so exactly one comes out of the chain.
    EXPECT_EQ(qvad::RunStageChain(stages, input).size(), 1u);
    EXPECT_EQ(stages.ran, c.want) << c.request;
  }
}

}  // namespace
