// The batch writer of response records, with a stand-in for the insert: batches go out by size, by delay and at
// Stop; each record learns its own outcome, in the order records were queued; nothing queued is ever lost.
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

#include "support/store_testing.h"

namespace {

using namespace std::chrono_literals;

// What the writer did, seen from the records and the insert.
struct Journal {
  std::mutex mutex;
  std::vector<std::pair<int, bool>> done;  // record id, stored
  std::vector<std::vector<int>> inserts;   // ids per insert call
  std::vector<std::string> collections;    // collection per insert call
  std::set<int> refuse;                    // ids the store refuses
  bool insert_throws = false;
  std::shared_future<void> gate = MakeOpenGate();  // each insert waits for it
  std::atomic<int> inserts_started{0};

  static std::shared_future<void> MakeOpenGate() {
    std::promise<void> open;
    open.set_value();
    return open.get_future().share();
  }
  size_t DoneCount() {
    std::lock_guard lock(mutex);
    return done.size();
  }
  // Waits (up to ten seconds) for `count` records to be done.
  bool WaitDone(size_t count) {
    for (int i = 0; i < 2000 && DoneCount() < count; ++i) std::this_thread::sleep_for(5ms);
    return DoneCount() >= count;
  }
};

class FakeRecord final : public qvmongo::PendingRecord {
 public:
  FakeRecord(Journal& journal, int id, std::string collection = "qvresponse_1")
      : journal_(journal), id_(id), collection_(std::move(collection)) {}
  const std::string& Collection() const override { return collection_; }
  bool Build(bson_t* document) const override {
    if (id_ < 0) return false;  // a record that cannot be built
    return BSON_APPEND_INT32(document, "n", id_);
  }
  void Done(bool stored) override {
    std::lock_guard lock(journal_.mutex);
    journal_.done.emplace_back(id_, stored);
  }

 private:
  Journal& journal_;
  int id_;
  std::string collection_;
};

qvmongo::InsertBatch FakeInsert(Journal& journal) {
  return [&journal](const std::string& collection, const std::vector<qvmongo::DocumentRef>& documents,
                    std::vector<bool>& stored) {
    ++journal.inserts_started;
    journal.gate.wait();
    std::vector<int> ids;
    for (const qvmongo::DocumentRef& ref : documents) {
      bson_iter_t it;
      ids.push_back(bson_iter_init_find(&it, ref.document, "n") ? bson_iter_int32(&it) : -1);
    }
    {
      std::lock_guard lock(journal.mutex);
      journal.inserts.push_back(ids);
      journal.collections.push_back(collection);
    }
    if (journal.insert_throws) throw std::runtime_error("driver gone");
    for (size_t i = 0; i < ids.size(); ++i) stored[i] = !journal.refuse.contains(ids[i]);
  };
}

std::unique_ptr<qvmongo::PendingRecord> Record(Journal& journal, int id, std::string collection = "qvresponse_1") {
  return std::make_unique<FakeRecord>(journal, id, std::move(collection));
}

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

}  // namespace
