// The response records of answered bids, inserted in batches by one writer thread.
//
// A record is queued once its answer is written; the writer takes what is queued once `max_batch` records wait
// or the oldest has waited `max_delay`, and writes them as record_insert.h says, logging "Response Inserted"
// for each one stored; a record is then freed on the thread that queued it (handoff/freed_at_home.h). Stop inserts
// everything still queued before it returns; records offered after it are stored at once on the caller's thread.
//
// A record whose insert failed because MongoDB could not be reached (its back-off is on: connection.h,
// MongoState) is kept back, up to `max_held` records, without its outcome: it is queued once more as soon as
// MongoDB answers again (the back-off's probe tells; AnsweringAgain), and at Stop, which first gives a MongoDB
// that is being probed up to `stop_wait` to answer. Only a record beyond the bound, one the server refused, or
// one that fails at Stop learns that it was not stored. Nothing is sent again until MongoDB has answered since
// the failed try, so the writer never spins on a store that is down; a record whose earlier try stored it
// although the reply was lost counts as stored when it comes back as a duplicate (record_insert.h).
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "handoff/batch_flusher.h"
#include "qvmongo/connection.h"
#include "qvmongo/record_insert.h"

namespace qvmongo {

using PendingRecords = std::vector<std::unique_ptr<PendingRecord>>;

class ResponseWriter {
 public:
  struct Limits {
    size_t max_batch = 256;
    std::chrono::microseconds max_delay{2000};
    size_t max_pending = 10'000;                // queued records beyond which TryAdd refuses and Add waits
    size_t max_held = 10'000;                   // records kept back while MongoDB does not answer
    std::chrono::milliseconds stop_wait{3000};  // how long Stop waits for MongoDB to answer for the records kept back
  };
  using State = std::function<MongoState()>;

  // `state` tells whether MongoDB answers (CurrentMongoState; tests give their own). The owner connects
  // AnsweringAgain to the back-off (WhenMongoAnswersAgain).
  explicit ResponseWriter(Limits limits, InsertBatch insert = MongoInsert(), State state = CurrentMongoState);
  ~ResponseWriter();
  ResponseWriter(const ResponseWriter&) = delete;
  ResponseWriter& operator=(const ResponseWriter&) = delete;

  // Queues `record` unless the queue is full or the writer has stopped; never waits. False, with `record`
  // untouched, when refused.
  bool TryAdd(std::unique_ptr<PendingRecord>& record);
  // Queues `record`, waiting for room; once the writer has stopped, stores it at once on this thread.
  void Add(std::unique_ptr<PendingRecord> record);
  // Inserts everything queued and everything kept back, and ends the writer thread.
  void Stop();

  // MongoDB answers again: the records kept back are queued once more. Never waits for an insert.
  void AnsweringAgain();

  // How many records are kept back now.
  size_t held() const;

 private:
  // Inserts `batch` and settles each record: told its outcome, or kept back.
  void Write(PendingRecords& batch);
  // Moves the records of `batch` that failed (`outcomes`) into the kept ones, as far as they go back to MongoDB
  // not answering and the bound allows; their try began when MongoDB was `before`. Queues them again at once
  // when MongoDB has answered since.
  void KeepBack(PendingRecords& batch, std::span<const Insertion> outcomes, const MongoState& before);
  // Queues every record kept back; false, with them still kept, once the writer thread has ended.
  bool RequeueHeld();
  // Tells `records` their outcomes and frees them.
  static void Settle(PendingRecords& records, std::span<const Insertion> outcomes);

  const size_t max_batch_;  // documents in one insert
  const size_t max_held_;
  const std::chrono::milliseconds stop_wait_;
  const InsertBatch insert_;
  const State state_;
  mutable std::mutex held_mutex_;
  std::condition_variable answered_;  // AnsweringAgain has run
  PendingRecords held_;
  bool stopping_ = false;
  handoff::BatchFlusher<PendingRecords> flusher_;  // last: its thread uses the members above
};

}  // namespace qvmongo
