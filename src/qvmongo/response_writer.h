// The response records of answered bids, inserted in batches by one writer thread.
//
// A record is queued once its answer is written; the writer takes what is queued once `max_batch` records wait
// or the oldest has waited `max_delay`, builds their documents, inserts them with one unordered insert per
// collection (one round trip for the whole batch in the common case) and then tells each record whether it was
// stored, in the order they were queued. A failed insert is logged ("Error :" and the driver's text) and reported
// to each record it lost; the records it did store are reported stored. Stop inserts everything still queued
// before it returns; records offered after it are stored at once on the caller's thread.
#pragma once

#include <bson/bson.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qvlogger/batch_flusher.h"

namespace qvmongo {

// One record waiting for the writer.
class PendingRecord {
 public:
  virtual ~PendingRecord() = default;
  // The collection it goes to.
  virtual const std::string& Collection() const = 0;
  // Appends its members to the empty `document`; false when it cannot be built (it is then not inserted).
  virtual bool Build(bson_t* document) const = 0;
  // Runs once, after its insert: whether it was stored.
  virtual void Done(bool stored) = 0;
};

using PendingRecords = std::vector<std::unique_ptr<PendingRecord>>;

// One document of an insert. (bson_t carries an alignment attribute that a template argument would drop, so
// containers hold this.)
struct DocumentRef {
  const bson_t* document;
};

// Inserts `documents` into `collection` and sets stored[i] for each one stored (`stored` comes all false).
// Failures are its own to log.
using InsertBatch = std::function<void(const std::string& collection, const std::vector<DocumentRef>& documents,
                                       std::vector<bool>& stored)>;

// The insert of the live writer: one unordered bulk insert (one round trip) on a pooled client, without the
// driver's second check of the documents' UTF-8 (our JSON reader already made every text valid UTF-8).
void InsertIntoMongo(const std::string& collection, const std::vector<DocumentRef>& documents,
                     std::vector<bool>& stored);

class ResponseWriter {
 public:
  struct Limits {
    size_t max_batch = 256;
    std::chrono::microseconds max_delay{2000};
    size_t max_pending = 10'000;  // queued records beyond which TryAdd refuses and Add waits
  };

  explicit ResponseWriter(Limits limits, InsertBatch insert = InsertIntoMongo);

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
