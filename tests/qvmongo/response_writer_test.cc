// The batch writer of response records, with a stand-in for the insert: batches go out by size, by delay and at
// Stop; each record learns its own outcome, in the order records were queued; nothing queued is ever lost. A record
// whose insert failed while MongoDB could not be reached waits until it answers again.
#include "qvmongo/response_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fake_records.h"
#include "support/store_testing.h"

namespace {

using namespace std::chrono_literals;
using fake_records::FakeInsert;
using fake_records::Journal;
using fake_records::Record;

TEST(ResponseWriter, BatchGoesOutBySizeByDelayAndAtStop) {
  struct Case {
    const char* what;
    qvmongo::ResponseWriter::Limits limits;
    int records;
    bool stop_first;  // ask for everything through Stop instead of waiting for the writer
  } cases[] = {
      {"by size", {.max_batch = 3, .max_delay = std::chrono::hours(1)}, 3, false},
      {"by delay", {.max_batch = 1000, .max_delay = 1ms}, 2, false},
      {"at stop", {.max_batch = 1000, .max_delay = std::chrono::hours(1)}, 5, true},
  };
  for (const Case& c : cases) {
    Journal journal;
    qvmongo::ResponseWriter writer(c.limits, FakeInsert(journal));
    for (int i = 0; i < c.records; ++i) writer.Add(Record(journal, i));
    if (c.stop_first) writer.Stop();
    ASSERT_TRUE(journal.WaitDone(static_cast<size_t>(c.records))) << c.what;
    writer.Stop();
    std::vector<std::pair<int, bool>> want;
    for (int i = 0; i < c.records; ++i) want.emplace_back(i, true);
    EXPECT_EQ(journal.done, want) << c.what;
    if (c.stop_first || c.limits.max_batch == 3) {
      EXPECT_EQ(journal.inserts.size(), 1u) << c.what << ": one round trip for the batch";
    }
  }
}

// Each record learns its own outcome; failures are logged; the records the store did take count as stored.
TEST(ResponseWriter, FailuresReachOnlyTheirOwnRecords) {
  store_testing::LogCapture log;
  Journal journal;
  journal.refuse = {2};
  {
    qvmongo::ResponseWriter writer({.max_batch = 1000, .max_delay = std::chrono::hours(1)}, FakeInsert(journal));
    writer.Add(Record(journal, 1));
    writer.Add(Record(journal, 2));
    writer.Add(Record(journal, -1));  // cannot be built: never sent
    writer.Add(Record(journal, 3, "qvresponse_2"));
    writer.Stop();
  }
  EXPECT_EQ(journal.done, (std::vector<std::pair<int, bool>>{{1, true}, {2, false}, {-1, false}, {3, true}}));
  EXPECT_EQ(journal.inserts, (std::vector<std::vector<int>>{{1, 2}, {3}}));
  EXPECT_EQ(journal.collections, (std::vector<std::string>{"qvresponse_1", "qvresponse_2"}));
  EXPECT_EQ(log.Messages(), (std::vector<std::string>{"Response Inserted", "Response Inserted"}));

  Journal broken;
  broken.insert_throws = true;
  store_testing::LogCapture broken_log;
  qvmongo::ResponseWriter writer({.max_batch = 1000, .max_delay = std::chrono::hours(1)}, FakeInsert(broken));
  writer.Add(Record(broken, 1));
  writer.Stop();
  EXPECT_EQ(broken.done, (std::vector<std::pair<int, bool>>{{1, false}}));
  ASSERT_EQ(broken_log.Messages().size(), 1u);
  EXPECT_NE(broken_log.Messages()[0].find("driver gone"), std::string::npos) << broken_log.Text();
}

// A full writer refuses TryAdd without touching the record, makes Add wait, and loses nothing; after Stop a
// record is stored at once on its caller's thread.
TEST(ResponseWriter, FullWriterRefusesOrWaitsAndLosesNothing) {
  Journal journal;
  std::promise<void> open;
  journal.gate = open.get_future().share();
  qvmongo::ResponseWriter writer({.max_batch = 1, .max_delay = 1ms, .max_pending = 2}, FakeInsert(journal));
  writer.Add(Record(journal, 0));
  for (int i = 0; i < 2000 && journal.inserts_started == 0; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(journal.inserts_started, 1) << "the first record is held in its insert";
  writer.Add(Record(journal, 1));
  writer.Add(Record(journal, 2));
  auto refused = Record(journal, 3);
  EXPECT_FALSE(writer.TryAdd(refused));
  ASSERT_NE(refused, nullptr);
  std::thread waiting([&] { writer.Add(std::move(refused)); });
  open.set_value();
  waiting.join();
  writer.Stop();
  writer.Add(Record(journal, 4));  // after Stop: stored before Add returns
  std::vector<std::pair<int, bool>> want;
  for (int i = 0; i <= 4; ++i) want.emplace_back(i, true);
  EXPECT_EQ(journal.done, want);
}

TEST(ResponseWriter, ManyThreadsNothingLostNothingTwice) {
  Journal journal;
  constexpr int kThreads = 8, kEach = 300;
  {
    qvmongo::ResponseWriter writer({.max_batch = 7, .max_delay = 1ms, .max_pending = 16}, FakeInsert(journal));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i) writer.Add(Record(journal, t * kEach + i));
      });
    }
    for (auto& t : threads) t.join();
    writer.Stop();
  }
  std::set<int> seen;
  for (const auto& [id, stored] : journal.done) {
    EXPECT_TRUE(stored);
    EXPECT_TRUE(seen.insert(id).second) << "done twice: " << id;
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kEach));
  for (const auto& ids : journal.inserts) EXPECT_LE(ids.size(), 7u);
}

namespace held {

// MongoDB's back-off as the writer sees it, set by the test.
struct FakeMongo {
  std::atomic<bool> backing_off{false};
  std::atomic<uint64_t> answered_again{0};

  qvmongo::ResponseWriter::State State() {
    return [this] {
      qvmongo::MongoState state;
      state.seen.backing_off = backing_off.load();
      state.seen.answered_again = answered_again.load();
      return state;
    };
  }
  // The back-off's end, as the prober brings it about: counted, calls admitted, then the owner told.
  void AnswersAgain(qvmongo::ResponseWriter& writer) {
    ++answered_again;
    backing_off = false;
    writer.AnsweringAgain();
  }
};

size_t InsertCount(Journal& journal) {
  std::lock_guard lock(journal.mutex);
  return journal.inserts.size();
}

std::vector<std::pair<int, bool>> Done(Journal& journal) {
  std::lock_guard lock(journal.mutex);
  return journal.done;
}

// Records whose insert fails while MongoDB cannot be reached wait, without an outcome and without another try,
// until it answers again; then each is stored and learns so once. Whatever MongoDB says meanwhile, the writer
// sends nothing on its own.
TEST(ResponseWriterHeld, FailedRecordsWaitForMongoDbToAnswerAgain) {
  store_testing::LogCapture log;
  Journal journal;
  FakeMongo mongo;
  qvmongo::ResponseWriter writer({.max_batch = 1000, .max_delay = 1ms}, FakeInsert(journal), mongo.State());
  journal.insert_fails = true;
  mongo.backing_off = true;  // as the failed insert leaves it
  writer.Add(Record(journal, 1));
  writer.Add(Record(journal, 2));
  for (int i = 0; i < 2000 && writer.held() < 2; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(writer.held(), 2u);
  const size_t tries = InsertCount(journal);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(InsertCount(journal), tries) << "no try while MongoDB does not answer";
  EXPECT_TRUE(Done(journal).empty()) << "no outcome yet";

  journal.insert_fails = false;
  mongo.AnswersAgain(writer);
  ASSERT_TRUE(journal.WaitDone(2));
  EXPECT_EQ(Done(journal), (std::vector<std::pair<int, bool>>{{1, true}, {2, true}}));
  EXPECT_EQ(writer.held(), 0u);
  writer.Stop();
  EXPECT_EQ(Done(journal).size(), 2u) << "each learns its outcome once";
  size_t inserted_lines = 0;
  for (const std::string& line : log.Messages()) inserted_lines += line == "Response Inserted";
  EXPECT_EQ(inserted_lines, 2u);
}

// What becomes of a failed record, by what MongoDB's back-off says after the try.
TEST(ResponseWriterHeld, AFailedRecordIsKeptSentAgainOrGivenUp) {
  struct Case {
    const char* what;
    bool backing_off;      // after the failed try
    bool answered_during;  // the back-off ended while the try failed
    size_t max_held;
    std::vector<std::pair<int, bool>> done_at_once;  // outcomes before MongoDB answers again
    size_t held;
  } cases[] = {
      {"MongoDB cannot be reached: kept", true, false, 10, {}, 2},
      {"beyond the bound: the rest is given up", true, false, 1, {{2, false}}, 1},
      {"MongoDB answered throughout: a refusal, given up", false, false, 10, {{1, false}, {2, false}}, 0},
      {"it answered again during the try: sent again at once", false, true, 10, {{1, true}, {2, true}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Journal journal;
    FakeMongo mongo;
    std::promise<void> open;
    journal.gate = open.get_future().share();
    journal.fail_first = 1;  // the first try fails; any later one goes through
    qvmongo::ResponseWriter writer({.max_batch = 1000, .max_delay = 1ms, .max_held = c.max_held, .stop_wait = 1ms},
                                   FakeInsert(journal), mongo.State());
    writer.Add(Record(journal, 1));
    writer.Add(Record(journal, 2));
    for (int i = 0; i < 2000 && journal.inserts_started == 0; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(journal.inserts_started, 1);
    mongo.backing_off = c.backing_off;
    if (c.answered_during) ++mongo.answered_again;
    open.set_value();
    ASSERT_TRUE(journal.WaitDone(c.done_at_once.size()));
    for (int i = 0; i < 2000 && writer.held() != c.held; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(writer.held(), c.held);
    EXPECT_EQ(Done(journal), c.done_at_once);
  }
}

// At the orderly stop the records still kept get one more try: stored when MongoDB answers within the wait, and
// otherwise told they were not stored (logged in full by their owner), so Stop never leaves one without its outcome.
TEST(ResponseWriterHeld, StopTriesTheKeptRecordsOnceMore) {
  for (bool answers : {true, false}) {
    SCOPED_TRACE(answers ? "MongoDB answers during the stop" : "MongoDB stays away");
    Journal journal;
    FakeMongo mongo;
    qvmongo::ResponseWriter writer({.max_batch = 1000, .max_delay = 1ms, .stop_wait = 100ms}, FakeInsert(journal),
                                   mongo.State());
    journal.insert_fails = true;
    mongo.backing_off = true;
    writer.Add(Record(journal, 1));
    for (int i = 0; i < 2000 && writer.held() < 1; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(writer.held(), 1u);
    std::thread prober;
    if (answers) {
      prober = std::thread([&] {
        std::this_thread::sleep_for(20ms);
        journal.insert_fails = false;
        mongo.AnswersAgain(writer);
      });
    }
    writer.Stop();
    if (prober.joinable()) prober.join();
    EXPECT_EQ(Done(journal), (std::vector<std::pair<int, bool>>{{1, answers}}));
    EXPECT_EQ(writer.held(), 0u);
  }
}

}  // namespace held
}  // namespace
