// The group commit of the request records, with a stand-in for the insert: records that wait while an insert is
// in flight go out together in the next one (each record's departing work starting as its group goes out), and
// each caller learns its own record's outcome: a batch that
// fails fails each of its callers, a record the store refuses alone fails only its caller, a record no longer
// admitted by the back-off is not sent.
#include "qvmongo/request_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fake_records.h"
#include "support/store_testing.h"

namespace {

using namespace std::chrono_literals;
using fake_records::FakeInsert;
using fake_records::FakeRecord;
using fake_records::Journal;

// Stores records `ids` from threads of their own, all at once, once a first record holds the writer in its
// insert; returns each id's outcome as Store handed it back.
std::map<int, bool> StoreTogether(Journal& journal, qvmongo::RequestWriter& writer, const std::vector<int>& ids,
                                  std::promise<void>& open) {
  FakeRecord first(journal, 0, "qvrequest_1");
  std::thread first_caller([&] { writer.Store(first); });
  while (journal.inserts_started == 0) std::this_thread::sleep_for(1ms);

  std::map<int, bool> outcomes;
  std::mutex mutex;
  std::vector<std::thread> callers;
  for (size_t i = 0; i < ids.size(); ++i) {
    callers.emplace_back([&, i] {
      FakeRecord record(journal, ids[i], "qvrequest_1");
      writer.Store(record);
      // Store returns only after the record's Done: its outcome is in the journal by now.
      std::lock_guard lock(journal.mutex);
      auto it = std::find_if(journal.done.begin(), journal.done.end(), [&](auto& d) { return d.first == ids[i]; });
      std::lock_guard mine(mutex);
      outcomes[ids[i]] = it != journal.done.end() && it->second;
      EXPECT_NE(it, journal.done.end()) << ids[i] << " returned before its outcome";
    });
  }
  // Every caller is waiting before the first insert ends, so they make one group.
  std::this_thread::sleep_for(100ms);
  open.set_value();
  first_caller.join();
  for (auto& caller : callers) caller.join();
  return outcomes;
}

TEST(RequestWriter, WaitingRecordsShareOneInsertAndEachCallerLearnsItsOwnOutcome) {
  store_testing::LogCapture log;
  Journal journal;
  journal.refuse = {3};  // refused alone (a duplicate key, say)
  std::promise<void> open;
  journal.gate = open.get_future().share();
  qvmongo::RequestWriter writer(256, FakeInsert(journal));
  const std::map<int, bool> outcomes = StoreTogether(journal, writer, {1, 2, 3, 4, 5}, open);
  writer.Stop();

  EXPECT_EQ(outcomes, (std::map<int, bool>{{1, true}, {2, true}, {3, false}, {4, true}, {5, true}}));
  ASSERT_EQ(journal.inserts.size(), 2u) << "the five that waited went out in one insert";
  EXPECT_EQ(std::set<int>(journal.inserts[1].begin(), journal.inserts[1].end()), (std::set<int>{1, 2, 3, 4, 5}));
  // Each record started its departing work once, as its own group went out: before that group's insert.
  std::map<int, int> departed;
  for (const auto& [id, inserts_before] : journal.departed) EXPECT_TRUE(departed.emplace(id, inserts_before).second);
  EXPECT_EQ(departed, (std::map<int, int>{{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}));
  const auto messages = log.Messages();
  EXPECT_EQ(std::count(messages.begin(), messages.end(), "Request Inserted"), 5) << log.Text();
}

TEST(RequestWriter, AFailedInsertFailsEveryCallerOfItsBatch) {
  for (bool throws : {false, true}) {
    SCOPED_TRACE(throws ? "the insert throws" : "the insert stores nothing");
    store_testing::LogCapture log;
    Journal journal;
    std::promise<void> open;
    journal.gate = open.get_future().share();
    (throws ? journal.insert_throws : journal.insert_fails) = true;
    qvmongo::RequestWriter writer(256, FakeInsert(journal));
    const std::map<int, bool> outcomes = StoreTogether(journal, writer, {1, 2, 3}, open);
    writer.Stop();
    ASSERT_EQ(journal.inserts.size(), 2u);
    EXPECT_EQ(journal.inserts[1].size(), 3u);
    EXPECT_EQ(outcomes, (std::map<int, bool>{{1, false}, {2, false}, {3, false}}));
    EXPECT_EQ(log.Text().find("Request Inserted"), std::string::npos) << log.Text();
  }
}

TEST(RequestWriter, BatchesAreSplitAtMaxBatchAndAfterStopARecordIsStoredOnItsCallersThread) {
  Journal journal;
  std::promise<void> open;
  journal.gate = open.get_future().share();
  qvmongo::RequestWriter writer(2, FakeInsert(journal));
  const std::map<int, bool> outcomes = StoreTogether(journal, writer, {1, 2, 3, 4, 5}, open);
  EXPECT_EQ(outcomes.size(), 5u);
  for (const auto& [id, stored] : outcomes) EXPECT_TRUE(stored) << id;
  EXPECT_EQ(journal.inserts.size(), 4u) << "one, then five in inserts of two, two and one";
  for (const auto& ids : journal.inserts) EXPECT_LE(ids.size(), 2u);

  writer.Stop();
  FakeRecord late(journal, 9, "qvrequest_1");
  writer.Store(late);
  EXPECT_EQ(journal.done.back(), std::make_pair(9, true));
}

}  // namespace
