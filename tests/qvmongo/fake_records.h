// Stand-ins for the record writers' tests: records that note their outcome in a journal, and an insert that
// notes each batch, can be held at a gate, refuses chosen records or throws.
#pragma once

#include <bson/bson.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "qvmongo/record_insert.h"

namespace fake_records {

// What the writer did, seen from the records and the insert.
struct Journal {
  std::mutex mutex;
  std::vector<std::pair<int, bool>> done;     // record id, stored
  std::vector<std::pair<int, int>> departed;  // record id, inserts started when it departed
  std::vector<std::vector<int>> inserts;      // ids per insert call
  std::vector<std::string> collections;       // collection per insert call
  std::set<int> refuse;                       // ids the store refuses
  std::atomic<bool> insert_throws{false};
  std::atomic<bool> insert_fails{false};           // the whole insert fails (a lost connection): nothing is stored
  std::atomic<int> fail_first{0};                  // so do this many inserts first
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
    for (int i = 0; i < 2000 && DoneCount() < count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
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
  void Departing() override {
    std::lock_guard lock(journal_.mutex);
    journal_.departed.emplace_back(id_, journal_.inserts_started.load());
  }

 private:
  Journal& journal_;
  int id_;
  std::string collection_;
};

inline qvmongo::InsertBatch FakeInsert(Journal& journal) {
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
    int left = journal.fail_first.load();
    while (left > 0 && !journal.fail_first.compare_exchange_weak(left, left - 1)) {
    }
    if (journal.insert_fails || left > 0) return;
    for (size_t i = 0; i < ids.size(); ++i) stored[i] = !journal.refuse.contains(ids[i]);
  };
}

inline std::unique_ptr<qvmongo::PendingRecord> Record(Journal& journal, int id,
                                                      std::string collection = "qvresponse_1") {
  return std::make_unique<FakeRecord>(journal, id, std::move(collection));
}

}  // namespace fake_records
