#include "qvmongo/request_writer.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <span>
#include <utility>

#include "handoff/ride_along.h"
#include "handoff/round_end.h"
#include "qvlogger/recovered_failure.h"

namespace qvmongo {
namespace {

constexpr std::string_view kStoredLine = "Request Inserted";

std::atomic<RequestWriter*> g_writer{nullptr};

// A request record as its caller hands it over: built already, on the caller's thread.
class WaitedRecord final : public PendingRecord {
 public:
  WaitedRecord(const std::string& collection, const bson_t& document) : collection_(collection), document_(document) {}

  const std::string& Collection() const override { return collection_; }
  const bson_t* Built() const override { return &document_; }
  bool Build(bson_t* document) const override { return bson_concat(document, &document_); }
  void Done(bool stored) override { stored_ = stored; }
  bool stored() const { return stored_; }

 private:
  const std::string& collection_;
  const bson_t& document_;
  bool stored_ = false;
};

// A request record whose owner does not wait: it keeps its document and ends itself once its outcome is handed on.
// Handed over from a loop's thread, it waits for the end of the loop's round (handoff/round_end.h), and leaves
// with the round's other records.
class PostedRecord final : public PendingRecord, public handoff::RoundEnd::Work {
 public:
  PostedRecord(std::string collection, bson_t* document, std::function<void(bool)> done,
               std::function<void()> departing)
      : collection_(std::move(collection)),
        document_(document),
        done_(std::move(done)),
        departing_(std::move(departing)) {}
  ~PostedRecord() override { bson_destroy(document_); }

  const std::string& Collection() const override { return collection_; }
  const bson_t* Built() const override { return document_; }
  bool Build(bson_t* document) const override { return bson_concat(document, document_); }
  void Done(bool stored) override {
    std::unique_ptr<PostedRecord> self(this);  // nothing touches a record after its Done
    done_(stored);
    // What its callbacks hold (the request, the way back to its loop) goes here and now; the rest, its document
    // above all, on the thread that made it.
    done_ = nullptr;
    departing_ = nullptr;
    Free(std::move(self));
  }
  void Departing() override { RunDeparting(departing_); }
  // Hands the record over to the writer, which ends it after its Done; when not taken, it learns so here.
  void Run(std::unique_ptr<handoff::RoundEnd::Work>& self) noexcept override;
  // Not inserted: its departing work starts all the same, then it learns its failure (and ends itself).
  void Fail() {
    Departing();
    Done(false);
  }

 private:
  const std::string collection_;
  bson_t* const document_;
  std::function<void(bool)> done_;
  std::function<void()> departing_;
};

// A record's group goes out: each record's departing work starts, then the insert. What the departing work sends
// to another store rides along (handoff/ride_along.h): it leaves just before the insert, and its replies, back
// while the insert is out, are read once the insert is done.
void WriteDeparting(std::span<PendingRecord* const> group, const InsertBatch& insert, size_t max_batch) {
  handoff::RideAlong ride_along;
  for (PendingRecord* record : group) record->Departing();
  ride_along.Send();
  WriteRecords(group, insert, max_batch, kStoredLine);
  ride_along.Collect();
}

// Hands `record` to the process's request writer, waiting for its outcome or not, or stores it on this thread
// before the writer starts and once it has stopped.
void Hand(PendingRecord& record, bool wait) {
  if (RequestWriter* writer = g_writer.load(std::memory_order_acquire)) {
    if (wait) {
      writer->Store(record);
    } else {
      writer->Post(record);
    }
    return;
  }
  static const InsertBatch alone = MongoInsert();
  PendingRecord* records[] = {&record};
  WriteDeparting(records, alone, 1);
}

void PostedRecord::Run(std::unique_ptr<handoff::RoundEnd::Work>& self) noexcept {
  self.release();  // from here on the record ends itself
  try {
    Hand(*this, false);
  } catch (...) {
    qvlogger::LogCurrentFailure();
    Fail();
  }
}

}  // namespace

RequestWriter::RequestWriter(size_t max_batch, InsertBatch insert)
    : max_batch_(std::max<size_t>(1, max_batch)),
      insert_(std::move(insert)),
      calls_(
          "qv-mongo-req", [this](std::span<PendingRecord* const> group) { WriteDeparting(group, insert_, max_batch_); },
          [] { qvlogger::LogCurrentFailure(); }) {}

void StartRequestWriter(size_t max_batch) {
  static std::once_flag once;
  // Never destroyed: a late caller finds it stopped and stores its record itself.
  std::call_once(once, [&] { g_writer.store(new RequestWriter(max_batch), std::memory_order_release); });
}

void StopRequestWriter() {
  if (RequestWriter* writer = g_writer.load(std::memory_order_acquire)) writer->Stop();
}

bool StoreRequestDocument(const std::string& collection, const bson_t& document) {
  if (!AdmitCall()) return false;
  WaitedRecord record(collection, document);
  Hand(record, true);
  return record.stored();
}

void RunDeparting(const std::function<void()>& departing) {
  if (!departing) return;
  try {
    departing();
  } catch (...) {
    qvlogger::LogCurrentFailure();  // the record goes on: what its departing work failed to start is its caller's
  }
}

void PostRequestDocument(std::string collection, bson_t* document, std::function<void(bool stored)> done,
                         std::function<void()> departing) {
  auto record = std::make_unique<PostedRecord>(std::move(collection), document, std::move(done), std::move(departing));
  if (!AdmitCall()) {
    record.release()->Fail();
    return;
  }
  std::unique_ptr<handoff::RoundEnd::Work> hand_over = std::move(record);
  if (!handoff::RoundEnd::Defer(hand_over)) hand_over->Run(hand_over);
}

}  // namespace qvmongo
