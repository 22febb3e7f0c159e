#include "qvmongo/request_writer.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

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

}  // namespace

RequestWriter::RequestWriter(size_t max_batch, InsertBatch insert)
    : max_batch_(std::max<size_t>(1, max_batch)),
      insert_(std::move(insert)),
      calls_("qv-mongo-req",
             [this](std::span<PendingRecord* const> group) { WriteRecords(group, insert_, max_batch_, kStoredLine); }) {
}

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
  if (RequestWriter* writer = g_writer.load(std::memory_order_acquire)) {
    writer->Store(record);
  } else {
    static const InsertBatch alone = MongoInsert();
    PendingRecord* records[] = {&record};
    WriteRecords(records, alone, 1, kStoredLine);
  }
  return record.stored();
}

}  // namespace qvmongo
