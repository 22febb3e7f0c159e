// Notices, clicks and impressions against the MongoDB test server: the counters of the response record, the
// notice records, what an unusable or unknown bid id or an impression the answer did not bid on leaves behind,
// and notices sent again after a failure.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "json/raw_json.h"
#include "qvmongo/bid_id.h"
#include "qvmongo/bson_inspect.h"
#include "qvmongo/notices.h"
#include "qvmongo/stamp.h"
#include "qvmongo/versions.h"
#include "support/mongo_test_env.h"

namespace {

using bson_inspect::CanonicalAt;
using bson_inspect::KeysAt;
using qvmongo::NoticeSaved;
using qvrequest::ProcessDetails;

// The answer every stored bid gave: impression 1 at 5000 CPM (two bids, the higher one counts), impression 2 at
// 2000, and one whose id was not UTF-8 (stored repaired).
constexpr char kSeatBids[] =
    R"([{"bid":[{"id":"a","impid":"1","price":4000},{"id":"b","impid":"2","price":2000}]},)"
    R"({"bid":[{"id":"c","impid":"1","price":5000},{"id":"d","impid":"imp\ufffd","price":5000}]}])";

// Gives the suffix of the collections a notice written now goes to, taken from the local time;
// Notices searches only the collection with the current stamp.
std::string NowStamp() { return qvmongo::tableSuffix(qvmongo::LocalTime(std::chrono::system_clock::now())); }

// Returns -1 when the key is missing or holds no number, so a check for 0 fails on an absent
// counter instead of passing. Any numeric BSON type is read as a double.
double NumberAt(const bson_t* doc, const char* key) {
  bson_iter_t iter;
  if (!bson_iter_init_find(&iter, doc, key) || !bson_inspect::IsNumber(&iter)) return -1;
  return bson_inspect::NumberOf(&iter);
}

class NoticeTest : public qvmongo_testing::MongoTest {
 protected:
  // A recorded 2.5 request with its response record (exchange 7, counters 0); returns the bid id.
  std::string StoredBid(bool store_response = true) {
    // Records the rich 2.5 request for exchange 7, the one exchange that ShareOf10 gives a share
    // to.
    auto saved = qvmongo_testing::Version25::Save(7, qvmongo_testing::RichRequest<qvmongo_testing::Version25>());
    EXPECT_TRUE(saved.ok);
    // Without the response record the bid id exists but there is nothing to count against. Tests
    // pass false here and store the record later with StoreResponse.
    if (store_response) StoreResponse(saved);
    // saved_ keeps every request of the test, so saved_.back() is the one just made and its
    // responseId stays valid after the return.
    saved_.push_back(std::move(saved));
    return saved_.back().responseId;
  }
  void StoreResponse(const qvmongo::SavedRequest& saved) {
    // The answer is a map of raw JSON texts. The id is quoted by hand into a JSON string, and
    // seatbid is kSeatBids as it stands.
    std::map<std::string, qvjson::RawJson> answer{{"id", qvjson::RawJson("\"" + saved.responseId + "\"")},
                                                  {"seatbid", qvjson::RawJson(kSeatBids)}};
    EXPECT_TRUE(qvmongo::MongoSaveResponse25(saved.responseId, saved.objid, 7, 42, saved.reqData, answer));
  }

  // The response record of `bid_id`.
  const bson_t* Response(const std::string& bid_id) {
    qvmongo::BidIdParts parts;
    std::string problem;
    // A bid id that cannot be parsed fails the test here. Otherwise parts hold the stamp that
    // names the response collection and the object id of the record.
    EXPECT_TRUE(qvmongo::ParseBidId(bid_id, parts, problem));
    return Find("qvresponse_" + std::string(parts.stamp), parts.objid);
  }

  // The notice records of `bid_id` in `prefix` + the current stamp, as canonical JSON texts.
  std::vector<std::string> Notices(const std::string& prefix, const std::string& bid_id) {
    std::vector<std::string> found;
    // Notices live in one collection per stamp. If the collection cannot be opened, the list comes
    // back empty.
    qvmongo::CollectionResult opened = qvmongo::MongoCollection(prefix + NowStamp());
    if (opened.err) return found;
    bson_t filter = BSON_INITIALIZER;
    // Records keep the bid id without its first two characters, as the "bidid" check in the first
    // billing test shows. Ids shorter than two characters, such as the empty and one-character
    // unusable ids, are searched for unchanged.
    std::string trimmed = bid_id.size() >= 2 ? bid_id.substr(2) : bid_id;
    BSON_APPEND_UTF8(&filter, "bidid", trimmed.c_str());
    mongoc_cursor_t* cursor = mongoc_collection_find_with_opts(opened.collection.get(), &filter, nullptr, nullptr);
    const bson_t* doc = nullptr;
    while (mongoc_cursor_next(cursor, &doc)) {
      found.push_back(bson_inspect::Canonical(doc));
      // Only the first record is kept. The cursor's document is valid only until the next
      // mongoc_cursor_next, so it is copied into notice_ after bson_reinit has dropped the
      // previous copy.
      if (found.size() == 1) {
        bson_reinit(&notice_);
        bson_concat(&notice_, doc);
      }
    }
    mongoc_cursor_destroy(cursor);
    bson_destroy(&filter);
    return found;
  }

  // Builds the details of a notice on `bid_id`. `price` is a CPM text, so "1500" is counted as
  // 1.5. `impid` picks the impression, by default "1", which was bid at 5000.
  static ProcessDetails Billing(const std::string& bid_id, const std::string& price, const std::string& impid = "1") {
    return {{"bidid", bid_id},
            {"auctionId", "auction-9"},
            {"price", price},
            {"currency", "USD"},
            {"impid", impid},
            {"seatid", "seat-1"},
            {"adid", "154"},
            {"lossid", ""},
            {"url", "dsp.example:8080/billing_notice?bidid=x"}};
  }

  // The share the store asks for, by exchange id: 10 for exchange 7, where every bid is recorded,
  // and 0 for any other. At 10, a counted price of 1.5 gives an admin share of 0.15.
  static std::optional<double> ShareOf10(int64_t dsp_id) { return dsp_id == 7 ? 10 : 0; }

  static NoticeSaved Save(const ProcessDetails& details, int type = qvmongo::kBillingNotice,
                          const qvmongo::AdminShareOf& share = ShareOf10) {
    // Only the saved status is kept; tests that also need the counted price call
    // MongoSaveWinLossNotice themselves.
    return qvmongo::MongoSaveWinLossNotice(details, type, share).saved;
  }

  void TearDown() override {
    // notice_ is released before the base class tears down; bson_reinit in Notices lets it be
    // reused between calls.
    bson_destroy(&notice_);
    MongoTest::TearDown();
  }

  std::vector<qvmongo::SavedRequest> saved_;
  bson_t notice_ = BSON_INITIALIZER;  // the first record the last Notices call found
};

TEST_F(NoticeTest, BillingNoticeCountsPriceAndShareAndStoresItsRecord) {
  const std::string bid = StoredBid();
  store_testing::LogCapture log;
  // The capture starts just before the save, so the two messages are this notice's own, in the
  // order the store writes them: first the response counters, then the notice record.
  EXPECT_EQ(Save(Billing(bid, "1500")), NoticeSaved::kStored);
  EXPECT_EQ(log.Messages(), (std::vector<std::string>{"Response Updated", "Win Notice Inserted"}));

  const bson_t* response = Response(bid);
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(NumberAt(response, "win_notice"), 1);
  EXPECT_DOUBLE_EQ(NumberAt(response, "price"), 1.5);
  EXPECT_DOUBLE_EQ(NumberAt(response, "adminshare"), 0.15);  // 10 / 100 x 1.5
  // Only the "SCREENING" price marks a test win, so a billing notice with a real price leaves this
  // counter at 0.
  EXPECT_EQ(NumberAt(response, "test_win_notice"), 0);

  ASSERT_EQ(Notices("qvwinnotice_", bid).size(), 1u);
  // The record's fields in stored order. "lossid" is absent because an empty loss id leaves no
  // field.
  EXPECT_EQ(KeysAt(&notice_, ""),
            (std::vector<std::string>{"_id", "requestId", "url", "bidid", "auctionId", "price", "currency", "impid",
                                      "seatid", "adid", "screening", "datetime"}));
  // A billing record carries the request id of the recorded request; a loss record stores it
  // empty.
  EXPECT_EQ(CanonicalAt(&notice_, "requestId"), "\"" + saved_.back().reqData.RequestID + "\"");
  EXPECT_EQ(CanonicalAt(&notice_, "bidid"), "\"" + bid.substr(2) + "\"");
  EXPECT_EQ(CanonicalAt(&notice_, "url"), "\"dsp.example:8080/billing_notice?bidid=x\"");
  EXPECT_EQ(NumberAt(&notice_, "price"), 1.5);
  EXPECT_EQ(CanonicalAt(&notice_, "screening"), "{ \"$numberInt\" : \"0\" }");
}

TEST_F(NoticeTest, PriceTextsThatDoNotCount) {
  // Each case runs on its own stored bid, so every price text starts from counters at 0.
  struct Case {
    std::string price;
    int win, test_win;
    int screening;
  };
  // Only the uppercase "SCREENING" counts as a test win and marks the record screening 1. The
  // lowercase form, and texts that are not a usable price ("abc", "nan", "-5", and "1e400", which
  // overflows a double), count a win at price 0.
  const Case cases[] = {
      {"SCREENING", 0, 1, 1}, {"screening", 1, 0, 0}, {"abc", 1, 0, 0},
      {"nan", 1, 0, 0},       {"-5", 1, 0, 0},        {"1e400", 1, 0, 0},
  };
  for (const Case& c : cases) {
    const std::string bid = StoredBid();
    EXPECT_EQ(Save(Billing(bid, c.price)), NoticeSaved::kStored) << c.price;
    const bson_t* response = Response(bid);
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(NumberAt(response, "win_notice"), c.win) << c.price;
    EXPECT_EQ(NumberAt(response, "test_win_notice"), c.test_win) << c.price;
    // No case adds to the price or to the admin share, in the response or in the record.
    EXPECT_EQ(NumberAt(response, "price"), 0) << c.price;
    EXPECT_EQ(NumberAt(response, "adminshare"), 0) << c.price;
    ASSERT_EQ(Notices("qvwinnotice_", bid).size(), 1u) << c.price;
    EXPECT_EQ(NumberAt(&notice_, "price"), 0) << c.price;
    EXPECT_EQ(NumberAt(&notice_, "screening"), c.screening) << c.price;
  }
}

TEST_F(NoticeTest, BillingNoticeCountsOncePerImpression) {
  const std::string bid = StoredBid();
  // The first billing notice for impression 1 counts; the same notice again is kRepeated and adds
  // nothing.
  EXPECT_EQ(Save(Billing(bid, "2000")), NoticeSaved::kStored);
  EXPECT_EQ(Save(Billing(bid, "2000")), NoticeSaved::kRepeated);
  // The same notice sent many times at once still counts once.
  std::vector<std::thread> senders;
  std::atomic<int> stored{0};
  for (int i = 0; i < 10; ++i) {
    // Ten threads send the same notice for impression 2 at once. stored counts how many got
    // kStored, and exactly one may, so the once-per-impression rule must hold under concurrent
    // writes and not only in sequence.
    senders.emplace_back([&] { stored += Save(Billing(bid, "1000", "2")) == NoticeSaved::kStored; });
  }
  for (auto& sender : senders) sender.join();
  EXPECT_EQ(stored.load(), 1);
  const bson_t* response = Response(bid);
  ASSERT_NE(response, nullptr);
  // Two wins, one per impression: the price is 2 + 1 = 3, and a share of 10 gives 0.3.
  EXPECT_EQ(NumberAt(response, "win_notice"), 2);
  EXPECT_DOUBLE_EQ(NumberAt(response, "price"), 3);
  EXPECT_DOUBLE_EQ(NumberAt(response, "adminshare"), 0.3);
  EXPECT_EQ(Notices("qvwinnotice_", bid).size(), 2u);
}

TEST_F(NoticeTest, LossNoticeWithAndWithoutLossId) {
  // Each loss id runs on a fresh bid; the empty one checks that the record then has no "lossid"
  // field.
  for (const std::string lossid : {"102", ""}) {
    const std::string bid = StoredBid();
    ProcessDetails details = Billing(bid, "900");
    details["lossid"] = lossid;
    store_testing::LogCapture log;
    // A loss notice counts only loss_notice, writes its record to the loss collection, and adds no
    // price.
    EXPECT_EQ(Save(details, qvmongo::kLossNotice), NoticeSaved::kStored);
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"Response Updated", "Loss Notice Inserted"}));
    const bson_t* response = Response(bid);
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(NumberAt(response, "loss_notice"), 1);
    EXPECT_EQ(NumberAt(response, "win_notice"), 0);
    EXPECT_EQ(NumberAt(response, "price"), 0);
    ASSERT_EQ(Notices("qvlossnotice_", bid).size(), 1u);
    EXPECT_EQ(CanonicalAt(&notice_, "requestId"), "\"\"");
    // CanonicalAt gives "" for an absent field, so an empty loss id leaves no "lossid" field,
    // while "102" is stored as a string.
    EXPECT_EQ(CanonicalAt(&notice_, "lossid"), lossid.empty() ? "" : "\"102\"");
    // The loss price still goes into the record (900 CPM as 0.9), although the response's price
    // stays 0.
    EXPECT_EQ(NumberAt(&notice_, "price"), 0.9);
    EXPECT_EQ(NumberAt(&notice_, "screening"), 0);
    // Sent again: counted once, one record.
    EXPECT_EQ(Save(details, qvmongo::kLossNotice), NoticeSaved::kRepeated);
    EXPECT_EQ(NumberAt(Response(bid), "loss_notice"), 1);
    EXPECT_EQ(Notices("qvlossnotice_", bid).size(), 1u);
  }
}

// Impression 1 was bid at 5000 CPM (its higher bid), impression 2 at 2000; "3" and "x" were not bid on.
TEST_F(NoticeTest, ANoticeCountsOnlyForAnImpressionBidOnAndAtMostAtItsBidPrice) {
  // One bid serves all cases, so the counters add up across them.
  const std::string bid = StoredBid();
  struct Case {
    std::string impid, price;
    int type;
    NoticeSaved saved;
    double counted;
  };
  // Impressions "3" and "x" were not bid on and "" names none, so these are refused whatever the
  // type. Impression 1 at 5000000 is capped at its bid of 5000 and counted as 5. "1e308" on
  // impression 2 is capped at 2000, counted as 2. A repeat on impression 2 reports its own 1.5 but
  // adds nothing.
  const Case cases[] = {
      {"3", "1000", qvmongo::kBillingNotice, NoticeSaved::kRefused, 0},
      {"x", "1000", qvmongo::kLossNotice, NoticeSaved::kRefused, 0},
      {"", "1000", qvmongo::kBillingNotice, NoticeSaved::kRefused, 0},
      {"1", "5000000", qvmongo::kBillingNotice, NoticeSaved::kStored, 5},  // 1000 times the bid: its bid price
      {"2", "1e308", qvmongo::kBillingNotice, NoticeSaved::kStored, 2},
      {"2", "1500", qvmongo::kBillingNotice, NoticeSaved::kRepeated, 1.5},  // its own price, not counted
  };
  for (const Case& c : cases) {
    store_testing::LogCapture log;
    // result.price is the counted price, or for a repeat the price read from this notice; kRefused
    // reports 0.
    qvmongo::NoticeResult result = qvmongo::MongoSaveWinLossNotice(Billing(bid, c.price, c.impid), c.type, ShareOf10);
    EXPECT_EQ(result.saved, c.saved) << c.impid << " " << c.price;
    EXPECT_EQ(result.price, c.counted) << c.impid << " " << c.price;
    // Both stored cases exceed their bid, so each logs the capping as its first message.
    if (c.counted > 0 && c.saved == NoticeSaved::kStored) {
      EXPECT_EQ(log.Messages().front(), "Billing price above the bid's price: counted at the bid's price");
    }
  }
  const bson_t* response = Response(bid);
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(NumberAt(response, "win_notice"), 2);
  EXPECT_EQ(NumberAt(response, "loss_notice"), 0);
  // Only the two stored notices count: 5 + 2 = 7, and a share of 10 gives 0.7. The refused loss
  // notice leaves loss_notice at 0 and writes no loss record.
  EXPECT_DOUBLE_EQ(NumberAt(response, "price"), 7);
  EXPECT_DOUBLE_EQ(NumberAt(response, "adminshare"), 0.7);
  EXPECT_EQ(Notices("qvwinnotice_", bid).size(), 2u);
  EXPECT_TRUE(Notices("qvlossnotice_", bid).empty());
}

// A notice the store could not complete (here: the exchange's share could not be read) counts nothing and asks
// to be sent again; the copy counts once. So does one whose response record is not stored yet.
TEST_F(NoticeTest, ANoticeThatCouldNotBeCompletedCountsOnceWhenSentAgain) {
  const std::string bid = StoredBid();
  // An exchange share that cannot be read.
  auto unreadable = [](int64_t) { return std::optional<double>(); };
  // The notice is reported kNotStored and nothing is counted, so the same notice sent again with a
  // readable share is taken as the first.
  EXPECT_EQ(Save(Billing(bid, "1000"), qvmongo::kBillingNotice, unreadable), NoticeSaved::kNotStored);
  EXPECT_EQ(NumberAt(Response(bid), "win_notice"), 0);
  EXPECT_EQ(Save(Billing(bid, "1000")), NoticeSaved::kStored);
  EXPECT_EQ(Save(Billing(bid, "1000")), NoticeSaved::kRepeated);
  EXPECT_EQ(NumberAt(Response(bid), "win_notice"), 1);
  // A share of 10 on the one counted price of 1 gives 0.1: the failed attempt added nothing.
  EXPECT_DOUBLE_EQ(NumberAt(Response(bid), "adminshare"), 0.1);
  EXPECT_EQ(Notices("qvwinnotice_", bid).size(), 1u);

  // The bid's response record is not stored yet. The notice is kNotStored, not kRefused, because
  // the bid id is well formed and the record may still come.
  const std::string late = StoredBid(false);
  EXPECT_EQ(Save(Billing(late, "1000")), NoticeSaved::kNotStored);
  // Storing the record for the same request makes the notice countable on its next send.
  StoreResponse(saved_.back());
  EXPECT_EQ(Save(Billing(late, "1000")), NoticeSaved::kStored);
  EXPECT_EQ(NumberAt(Response(late), "win_notice"), 1);
}

TEST_F(NoticeTest, TextsThatAreNotUtf8AreStoredWithReplacementCharacters) {
  const std::string bid = StoredBid();
  // "imp\xff" is not UTF-8. Repaired to "imp" plus U+FFFD, it matches the impid of bid "d", which
  // was stored repaired the same way, so the notice is for an impression bid on and is stored.
  ProcessDetails details = Billing(bid, "100", "imp\xff");
  // "\xc3" opens a two-byte sequence that "(" does not continue, so only "\xc3" is replaced and
  // "(" is kept.
  details["auctionId"] = "a\xc3(";
  EXPECT_EQ(Save(details), NoticeSaved::kStored);
  ASSERT_EQ(Notices("qvwinnotice_", bid).size(), 1u);
  // EF BF BD is the UTF-8 encoding of U+FFFD.
  EXPECT_EQ(CanonicalAt(&notice_, "auctionId"), "\"a\xef\xbf\xbd(\"");
  EXPECT_EQ(CanonicalAt(&notice_, "impid"), "\"imp\xef\xbf\xbd\"");
}

TEST_F(NoticeTest, UnusableOrUnknownBidIdsWriteNothing) {
  const std::string hex = qvmongo::ObjectId::New().Hex();
  // A well-formed bid id: "25", a fresh object id that no record has, "_" and the current stamp.
  const std::string unknown_id = "25" + hex + "_" + NowStamp();
  StoredBid();  // so that the current collection exists
  const std::string known = StoredBid();
  // The first 27 characters are "25", the 24 hex digits and "_". A different stamp sends the known
  // object id to another response collection, where it is not found.
  const std::string unknown_collection = known.substr(0, 27) + "200011100";
  // The start of the log message for every bid id that cannot be parsed.
  const std::string malformed = "Error occured : ";
  const std::pair<std::string, std::string> cases[] = {
      {"", malformed},
      {"2", malformed},
      {"25" + hex + NowStamp(), malformed},                         // no "_"
      {"25" + hex.substr(1) + "_" + NowStamp(), malformed},         // 23 hexadecimal digits
      {"25" + std::string(24, 'g') + "_" + NowStamp(), malformed},  // not hexadecimal
      {"25" + hex + "_2021x970", malformed},                        // a stamp that is not digits
      {unknown_id, "Cannot find ID in response collection table"},
      {unknown_collection, "Cannot find ID in response collection table"},
  };
  for (const auto& [bid, line] : cases) {
    // 0 stands for a billing notice. Each bid id is also tried as a click and as an impression,
    // and every kind must be turned down with the same message.
    for (int kind : {0, qvmongo::kClick, qvmongo::kImpression}) {
      store_testing::LogCapture log;
      if (kind == 0) {
        // An unusable bid id can never count; an unknown one may be a record not stored yet.
        EXPECT_EQ(Save(Billing(bid, "1000")), line == malformed ? NoticeSaved::kRefused : NoticeSaved::kNotStored)
            << bid;
      } else {
        EXPECT_FALSE(qvmongo::MongoSaveClickImpression({{"bidid", bid}}, kind)) << bid;
      }
      std::vector<std::string> lines = log.Messages();
      // Exactly one message per attempt: the one that says why nothing was written.
      ASSERT_EQ(lines.size(), 1u) << bid;
      EXPECT_NE(lines[0].find(line), std::string::npos) << bid << ": " << lines[0];
      EXPECT_TRUE(Notices("qvwinnotice_", bid).empty()) << bid;
    }
  }
  // The known record, whose id only appeared altered in the cases, must have no win or click
  // counted from them.
  const bson_t* response = Response(known);
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(NumberAt(response, "win_notice"), 0);
  EXPECT_EQ(NumberAt(response, "click"), 0);
}

TEST_F(NoticeTest, ConcurrentClicksAllCount) {
  const std::string bid = StoredBid();
  std::vector<std::thread> clickers;
  std::atomic<int> counted{0};
  // Clicks, unlike notices, are not limited to one. Each of the 50 concurrent clicks must count,
  // so the counter's increments must not lose updates.
  for (int i = 0; i < 50; ++i) {
    clickers.emplace_back([&] { counted += qvmongo::MongoSaveClickImpression({{"bidid", bid}}, qvmongo::kClick); });
  }
  for (auto& clicker : clickers) clicker.join();
  EXPECT_EQ(counted.load(), 50);
  // An impression goes to its own counter and leaves the clicks at 50.
  EXPECT_TRUE(qvmongo::MongoSaveClickImpression({{"bidid", bid}}, qvmongo::kImpression));
  const bson_t* response = Response(bid);
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(NumberAt(response, "click"), 50);
  EXPECT_EQ(NumberAt(response, "impression"), 1);
}

// A click asks again for about a third of a second (the pauses add up to 310 ms), so a response record stored
// within 300 ms of the click's start must be found. A run whose late store took longer than that (a loaded
// machine) proves nothing either way and is tried again with a new bid.
TEST_F(NoticeTest, AnEventBeforeItsResponseRecordWaitsForIt) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kWindow = std::chrono::milliseconds(300);
  for (int run = 0; run < 10; ++run) {
    // Each run uses a fresh unanswered bid, so nothing counted in a skipped run can be seen in the
    // next.
    const std::string bid = StoredBid(false);
    const Clock::time_point clicked = Clock::now();
    Clock::time_point stored;
    // Stores the response record 60 ms after the click starts, while the click is still asking for
    // it.
    std::thread late([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
      StoreResponse(saved_.back());
      // stored is written on this thread and read only after join, which orders the write before
      // the read.
      stored = Clock::now();
    });
    const bool counted = qvmongo::MongoSaveClickImpression({{"bidid", bid}}, qvmongo::kClick);
    late.join();
    // A store that finished outside the window may or may not be found, so the run proves nothing
    // and the loop tries again.
    if (stored - clicked >= kWindow) continue;
    EXPECT_TRUE(counted);
    const bson_t* response = Response(bid);
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(NumberAt(response, "click"), 1);
    // One run inside the window is enough.
    return;
  }
  FAIL() << "no late response record was stored within " << kWindow.count() << " ms in 10 runs";
}

}  // namespace
