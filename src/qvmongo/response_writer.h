// The response records of answered bids, inserted in batches by one writer thread.
//
// A record is queued once its answer is written; the writer takes what is queued once `max_batch` records wait
// or the oldest has waited `max_delay`, and writes them as record_insert.h says, logging "Response Inserted"
// for each one stored; a record is then freed on the thread that queued it (qvlogger/freed_at_home.h). Stop inserts
// everything still queued before it returns; records offered after it are stored at once on the caller's thread.
#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "qvlogger/batch_flusher.h"
#include "qvmongo/record_insert.h"

namespace qvmongo {

using PendingRecords = std::vector<std::unique_ptr<PendingRecord>>;

class ResponseWriter {
 public:
  struct Limits {
    size_t max_batch = 256;
    std::chrono::microseconds max_delay{2000};
    size_t max_pending = 10'000;  // queued records beyond which TryAdd refuses and Add waits
  };

  explicit ResponseWriter(Limits limits, InsertBatch insert = MongoInsert());

  // Queues `record` unless the queue is full or the writer has stopped; never waits. False, with `record`
  // untouched, when refused.
  bool TryAdd(std::unique_ptr<PendingRecord>& record);
  // Queues `record`, waiting for room; once the writer has stopped, stores it at once on this thread.
  void Add(std::unique_ptr<PendingRecord> record);
  // Inserts everything queued and ends the writer thread.
  void Stop() { flusher_.Stop(); }

 private:
  void Write(PendingRecords& batch) const;

  size_t max_batch_;  // documents in one insert
  InsertBatch insert_;
  qvlogger::BatchFlusher<PendingRecords> flusher_;  // last: its thread uses the members above
};

}  // namespace qvmongo
