// Recording requests and answers in the MongoDB test server.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "json/decode.h"
#include "qvmongo/bid_id.h"
#include "qvmongo/bson_form.h"
#include "qvmongo/bson_inspect.h"
#include "qvmongo/record_insert.h"
#include "qvmongo/versions.h"
#include "support/mongo_test_env.h"

namespace {

using bson_inspect::CanonicalAt;
using bson_inspect::ExpectSameDocument;
using bson_inspect::KeysAt;
using qvmongo_testing::MongoTest;
using qvmongo_testing::Version25;
using qvmongo_testing::Version30;

// Shorthand for the 2.5 tests below that call MongoSaveRequest25 and MongoSaveResponse25 directly
// rather than through a version type.
openrtb25::BidRequest RichRequest() { return qvmongo_testing::RichRequest<Version25>(); }

// The stored form of `record`, as the saver sends it.
struct Built {
  // Builds the stored form of any record type that AppendBsonFields accepts, so a test can compare
  // it field by field with what the server holds.
  template <typename Record>
  explicit Built(const Record& record) {
    EXPECT_TRUE(qvmongo::AppendBsonFields(&doc, record));
  }
  ~Built() { bson_destroy(&doc); }
  // Starts as an empty, initialized document, so the destructor can always free it, even if
  // appending added nothing.
  bson_t doc = BSON_INITIALIZER;
};

using Answer = std::map<std::string, std::string>;

// Each version type supplies the Save, Build, SaveResponse, Response and kTag members these tests
// use, so one test body covers both record layouts.
template <typename Version>
class StoredRecordTest : public MongoTest {};

using Versions = ::testing::Types<Version25, Version30>;
TYPED_TEST_SUITE(StoredRecordTest, Versions);

// The response id is the version tag, the 24 hex digits of the ObjectId and then "_" and a stamp.
// The stamp names the request collection: with tag "25" and stamp 20213970 the record sits in
// qvrequest_20213970.
TYPED_TEST(StoredRecordTest, RequestIsStoredAsBuiltUnderItsStamp) {
  store_testing::LogCapture log;
  const auto request = qvmongo_testing::RichRequest<TypeParam>();
  auto saved = TypeParam::Save(7, request);
  ASSERT_TRUE(saved.ok);

  std::smatch parts;
  ASSERT_TRUE(
      std::regex_match(saved.responseId, parts, std::regex(std::string(TypeParam::kTag) + "([0-9a-f]{24})_([0-9]+)")))
      << saved.responseId;
  EXPECT_EQ(parts[1], saved.objid.Hex());
  EXPECT_NE(saved.objid, saved.reqData.ID);  // the bid id names the response record, not this one
  EXPECT_TRUE(std::regex_match(saved.reqData.Datetime, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));

  const bson_t* stored = this->Find("qvrequest_" + parts[2].str(), saved.reqData.ID);
  ASSERT_NE(stored, nullptr);
  // Only ID and Datetime are copied from the save, because those are the parts that differ on
  // every save. Rebuilding with them must reproduce the stored document exactly.
  qvmongo::KeptRequest again;
  again.ID = saved.reqData.ID;
  again.Datetime = saved.reqData.Datetime;
  const bson_t* sent = TypeParam::Build(request, 7, again);
  ASSERT_NE(sent, nullptr);
  ExpectSameDocument(sent, stored);
  EXPECT_EQ(log.Messages(), std::vector<std::string>{"Request Inserted"});
}

TYPED_TEST(StoredRecordTest, ResponseIsStoredUnderTheObjectIdOfItsBidId) {
  auto saved = TypeParam::Save(7, qvmongo_testing::RichRequest<TypeParam>());
  ASSERT_TRUE(saved.ok);
  store_testing::LogCapture log;
  Answer answer{{"id", saved.responseId}, {"cur", "USD"}};
  ASSERT_TRUE(TypeParam::SaveResponse(saved.responseId, saved.objid, 7, 42, saved.reqData, answer));
  EXPECT_EQ(log.Messages(), std::vector<std::string>{"Response Inserted"});

  // The response collection is named by the stamp at the end of the response id, not by the
  // current time.
  const bson_t* stored =
      this->Find("qvresponse_" + std::string(qvmongo::ResponseIdStamp(saved.responseId)), saved.objid);
  ASSERT_NE(stored, nullptr);
  // The expected top-level order. Index 15 is the slot right after test_win_notice, which is where
  // the 2.5 layout puts ad_id.
  std::vector<std::string> keys = {"_id",        "responseId", "data",       "requestid",   "bidderid",
                                   "cur",        "geo",        "device",     "site",        "user",
                                   "deal",       "pmp",        "win_notice", "loss_notice", "test_win_notice",
                                   "adminshare", "price",      "click",      "impression",  "datetime"};
  // 2.5 records have ad_id after test_win_notice, 3.0 records at the end.
  keys.insert(TypeParam::kTag == "25" ? keys.begin() + 15 : keys.end(), "ad_id");
  EXPECT_EQ(KeysAt(stored, ""), keys);

  // The datetime is read back from the stored record, so the rebuilt response carries the same
  // time as the one the saver wrote.
  bson_iter_t datetime;
  ASSERT_TRUE(bson_iter_init_find(&datetime, stored, "datetime"));
  // This is the JSON the answer map becomes. std::map orders its keys, so "cur" comes before "id".
  std::string data = R"({"cur":"USD","id":")" + saved.responseId + R"("})";
  Built sent(typename TypeParam::Response(saved.objid, saved.responseId, data, 7, 42,
                                          bson_iter_utf8(&datetime, nullptr), saved.reqData));
  ExpectSameDocument(&sent.doc, stored);
  // Canonical extended JSON shows each value's BSON type, so these checks catch a width mismatch
  // (int32 against double) as well as a wrong value.
  const std::pair<std::string, std::string> types[] = {
      {"requestid", "\"" + saved.reqData.RequestID + "\""},
      {"bidderid", R"({ "$numberInt" : "7" })"},
      {"ad_id", R"({ "$numberInt" : "42" })"},
      {"win_notice", R"({ "$numberInt" : "0" })"},
      {"impression", R"({ "$numberInt" : "0" })"},
      {"adminshare", R"({ "$numberDouble" : "0.0" })"},
      {"price", R"({ "$numberDouble" : "0.0" })"},
  };
  for (const auto& [path, value] : types) EXPECT_EQ(CanonicalAt(&sent.doc, path), value) << path;
}

// An answer completed in the next quarter hour still belongs with its request.
TEST_F(MongoTest, ResponseGoesToTheCollectionNamedInItsBidId) {
  auto saved = qvmongo::MongoSaveRequest25(7, RichRequest());
  ASSERT_TRUE(saved.ok);
  qvmongo::ObjectId objid = qvmongo::ObjectId::New();
  // The stamp is chosen by the test and differs from the request's own. The lookup below shows
  // that the stamp in the response id decides the collection.
  std::string responseId = qvmongo::MakeResponseId(qvmongo::kVersionTag25, objid, "20213970");
  ASSERT_TRUE(qvmongo::MongoSaveResponse25(responseId, objid, 7, 42, saved.reqData, Answer{}));
  EXPECT_NE(Find("qvresponse_20213970", objid), nullptr);
}

// A batch sent again after a lost reply: the documents an earlier try stored come back as duplicates of their own
// _id and count as stored, beside the ones stored now, and nothing is there twice.
TEST_F(MongoTest, ABatchSentAgainCountsWhatTheFirstTryStored) {
  const std::string collection = "qvresponse_batch_again";
  qvmongo::CollectionResult opened = qvmongo::MongoCollection(collection);
  ASSERT_FALSE(opened.err);
  // Dropping first keeps documents left from an earlier run out of the count below.
  mongoc_collection_drop(opened.collection.get(), nullptr);  // fails harmlessly when there is none
  const qvmongo::ObjectId first = qvmongo::ObjectId::New(), second = qvmongo::ObjectId::New();
  bson_t one = BSON_INITIALIZER, two = BSON_INITIALIZER;
  BSON_APPEND_OID(&one, "_id", &first.oid());
  BSON_APPEND_OID(&two, "_id", &second.oid());
  const qvmongo::InsertBatch insert = qvmongo::MongoInsert();
  // Holds one slot per document in the batch; insert sets each slot to that document's outcome.
  std::vector<bool> stored(1, false);
  insert(collection, {{&one}}, stored);
  ASSERT_EQ(stored, std::vector<bool>{true}) << "the first try";

  store_testing::LogCapture log;
  // Resets both slots, so any true here comes from this second try alone.
  stored.assign(2, false);
  insert(collection, {{&one}, {&two}}, stored);
  EXPECT_EQ(stored, (std::vector<bool>{true, true}));
  EXPECT_NE(Find(collection, second), nullptr);
  bson_t all = BSON_INITIALIZER;
  // The empty filter counts every document. A count of 2 shows the re-sent first document was not
  // stored twice.
  EXPECT_EQ(mongoc_collection_count_documents(opened.collection.get(), &all, nullptr, nullptr, nullptr, nullptr), 2);
  mongoc_collection_drop(opened.collection.get(), nullptr);
  bson_destroy(&one);
  bson_destroy(&two);
}

TEST_F(MongoTest, AnswerThatCannotBeWrittenIsStoredWithEmptyData) {
  auto saved = qvmongo::MongoSaveRequest25(7, RichRequest());
  ASSERT_TRUE(saved.ok);
  store_testing::LogCapture log;
  // A NaN cannot be written as JSON, so the answer's data cannot be built. The response is still
  // inserted, with an empty data field.
  std::map<std::string, double> unwritable{{"price", std::nan("")}};
  ASSERT_TRUE(qvmongo::MongoSaveResponse25(saved.responseId, saved.objid, 7, 42, saved.reqData, unwritable));
  EXPECT_EQ(log.Messages(),
            (std::vector<std::string>{"Response Map can't able to convert into json", "Response Inserted"}));
  const bson_t* stored = Find("qvresponse_" + std::string(qvmongo::ResponseIdStamp(saved.responseId)), saved.objid);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(CanonicalAt(stored, "data"), R"("")");
}

TEST_F(MongoTest, BidIdWithoutStampRecordsNothing) {
  auto saved = qvmongo::MongoSaveRequest25(7, RichRequest());
  ASSERT_TRUE(saved.ok);
  store_testing::LogCapture log;
  // These ids have no underscore, an empty stamp, and a stamp with a non-digit, in that order.
  // Each must be refused and log exactly one line.
  for (const char* id : {"25abc", "25abc_", "25abc_12x4"}) {
    EXPECT_FALSE(qvmongo::MongoSaveResponse25(id, saved.objid, 7, 42, saved.reqData, Answer{})) << id;
  }
  std::vector<std::string> lines = log.Messages();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex("Error occured :  .*25abc  Recovered from panic"))) << lines[0];
}

TEST_F(MongoTest, UnreachableStoreFailsAndTheLogHoldsNoPassword) {
  const std::string password = "Pa55-unreachable-secret";
  // ClosedPort gives a port with no listener, so the connection fails before any login. Every
  // field of the returned save must be left empty.
  UseMongo("127.0.0.1:" + std::to_string(store_testing::ClosedPort()), password);
  store_testing::LogCapture log;
  auto saved = qvmongo::MongoSaveRequest25(7, RichRequest());
  EXPECT_FALSE(saved.ok);
  EXPECT_TRUE(saved.responseId.empty());
  EXPECT_TRUE(saved.objid.empty());
  EXPECT_TRUE(saved.reqData.RequestID.empty());
  std::vector<std::string> lines = log.Messages();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("Error in connecting to MongoDB!  ", 0), 0u) << lines[0];
  EXPECT_EQ(log.Text().find(password), std::string::npos);
}

TEST_F(MongoTest, RefusedLoginFailsAndTheLogHoldsNoPassword) {
  const std::string password = "Pa55-wrong-secret";
  // Here the host is the real one and only the password is wrong, so the failure comes from the
  // login itself.
  UseMongo(settings_.mongo.host, password);
  store_testing::LogCapture log;
  EXPECT_FALSE(qvmongo::MongoSaveRequest25(7, RichRequest()).ok);
  std::vector<std::string> lines = log.Messages();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Authentication failed"), std::string::npos) << lines[0];
  EXPECT_EQ(log.Text().find(password), std::string::npos);
}

// Many savers at once, on a pool smaller than their number (the others open clients of their own) and with no
// pool at all.
TEST_F(MongoTest, ConcurrentSaversEachStoreTheirOwnRecord) {
  // A pool of 2 is smaller than the 8 threads, and 0 means no pool at all. Initialize is called
  // again for each setting before the savers start.
  for (unsigned pool_max : {2u, 0u}) {
    settings::MongoSettings small = settings_.mongo;
    small.pool_max = pool_max;
    qvmongo::Initialize(small);
    constexpr int kThreads = 8, kSaves = 5;
    // Each thread writes only its own vector, so the threads need no lock.
    std::vector<std::vector<std::string>> ids(kThreads);
    std::vector<std::thread> threads;
    const openrtb25::BidRequest request = RichRequest();
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kSaves; ++i) {
          auto saved = qvmongo::MongoSaveRequest25(t, request);
          if (saved.ok) ids[t].push_back(saved.responseId);
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    std::set<std::string> distinct;
    for (const auto& list : ids) distinct.insert(list.begin(), list.end());
    // Failed saves are never pushed, so 40 distinct ids show that every save succeeded and that no
    // two got the same id.
    EXPECT_EQ(distinct.size(), size_t{kThreads * kSaves}) << "pool of " << pool_max;
  }
}

}  // namespace
