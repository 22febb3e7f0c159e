/*
 * Inserts response records in batches on a flusher thread, and holds back the ones that failed
 * while MongoDB could not be reached. Add and TryAdd push records into the BatchFlusher's queue.
 * Its thread calls Write, which inserts them, passes the failed ones to KeepBack, then lets Settle
 * report and free the rest. Records held back live in `held_` under `held_mutex_`. KeepBack and
 * AnsweringAgain queue them again through the flusher, and Stop writes whatever remains once the
 * flusher has stopped. `stopping_`, set under the mutex in Stop, makes every later failure final.
 */
#include "qvmongo/response_writer.h"

#include <algorithm>
#include <utility>

#include "qvlogger/log.h"

namespace qvmongo {

// A `max_batch` of 0 becomes one document per insert.
ResponseWriter::ResponseWriter(Limits limits, InsertBatch insert, State state)
    : max_batch_(std::max<size_t>(1, limits.max_batch)),
      max_held_(limits.max_held),
      stop_wait_(limits.stop_wait),
      insert_(std::move(insert)),
      state_(std::move(state)),
      flusher_({.flush_at = limits.max_batch,
                .max_delay = limits.max_delay,
                .max_pending = limits.max_pending,
                .thread_name = "qv-mongo-resp"},
               [this](PendingRecords& batch) { Write(batch); }) {}

// Stopping first ends the flusher's thread, whose callback uses `this`.
ResponseWriter::~ResponseWriter() { Stop(); }

bool ResponseWriter::TryAdd(std::unique_ptr<PendingRecord>& record) {
  return flusher_.TryAdd([&](PendingRecords& pending) { pending.push_back(std::move(record)); });
}

void ResponseWriter::Add(std::unique_ptr<PendingRecord> record) {
  // When the flusher refuses because it has stopped, the record is still here and is written alone
  // on this thread.
  if (flusher_.Add([&](PendingRecords& pending) { pending.push_back(std::move(record)); })) return;
  PendingRecords alone;
  alone.push_back(std::move(record));
  Write(alone);
}

void ResponseWriter::Stop() {
  // The flusher stops first. Its final writes may still keep records back, because `stopping_` is
  // not yet set, and those records land in `last` below.
  flusher_.Stop();
  PendingRecords last;
  {
    std::unique_lock lock(held_mutex_);
    stopping_ = true;
    // The probes go on meanwhile (the process stops its prober after its writers).
    if (!held_.empty() && state_().seen.backing_off) {
      // The wait lasts at most `stop_wait_` (3000 ms by default) and happens only while the
      // back-off is on. AnsweringAgain's notify_all wakes it early.
      answered_.wait_for(lock, stop_wait_, [this] { return held_.empty() || !state_().seen.backing_off; });
    }
    // The kept records are taken out under the lock and written outside it.
    last.swap(held_);
  }
  if (!last.empty()) Write(last);  // what fails now is given up: stopping_
}

void ResponseWriter::AnsweringAgain() {
  size_t again = 0;
  {
    std::lock_guard lock(held_mutex_);
    // Counted before RequeueHeld empties `held_`.
    again = held_.size();
    if (!RequeueHeld()) again = 0;  // the writer thread has ended: Stop writes them
  }
  answered_.notify_all();
  if (again > 0) QV_LOG("MongoDB answers again: response records sent once more:", again);
}

size_t ResponseWriter::held() const {
  std::lock_guard lock(held_mutex_);
  return held_.size();
}

void ResponseWriter::Write(PendingRecords& batch) {
  // This snapshot is taken before the insert, so KeepBack can tell whether MongoDB answered during
  // the try.
  const MongoState before = state_();
  std::vector<PendingRecord*> records(batch.size());
  std::transform(batch.begin(), batch.end(), records.begin(), [](const auto& record) { return record.get(); });
  std::vector<Insertion> outcomes = InsertRecords(records, insert_, max_batch_);
  if (std::find(outcomes.begin(), outcomes.end(), Insertion::kFailed) != outcomes.end()) {
    // KeepBack moves kept records out, leaving null entries in `batch`.
    KeepBack(batch, outcomes, before);
  }
  // The others learn their outcomes, in the order they came.
  size_t settled = 0;
  // Compacts past the null entries. For example, with entries 1 and 3 of four kept back, `settled`
  // ends at 2, with records 0 and 2 and their outcomes in places 0 and 1.
  for (size_t i = 0; i < batch.size(); ++i) {
    if (!batch[i]) continue;
    outcomes[settled] = outcomes[i];
    batch[settled++] = std::move(batch[i]);
  }
  batch.resize(settled);
  outcomes.resize(settled);
  Settle(batch, outcomes);
}

void ResponseWriter::KeepBack(PendingRecords& batch, std::span<const Insertion> outcomes, const MongoState& before) {
  size_t kept = 0;
  {
    std::lock_guard lock(held_mutex_);
    const MongoState now = state_();
    const bool answered_since = now.AnsweredSince(before);
    // A failure while MongoDB answered throughout is the server's refusal, which another try would only repeat.
    if (stopping_ || (!answered_since && !now.seen.backing_off)) return;
    // Once `held_` reaches `max_held_`, the remaining failures stay in `batch` and are settled as
    // not stored.
    for (size_t i = 0; i < batch.size() && held_.size() < max_held_; ++i) {
      if (outcomes[i] != Insertion::kFailed) continue;
      held_.push_back(std::move(batch[i]));
      ++kept;
    }
    // It answered while this try failed: no word of it will come any more, so they go again now.
    if (answered_since) RequeueHeld();
  }
  if (kept > 0) QV_LOG("Response records kept until MongoDB answers again:", kept);
}

bool ResponseWriter::RequeueHeld() {
  // With nothing kept, the flusher is not touched and the call counts as a success.
  if (held_.empty()) return true;
  return flusher_.AddAgain([this](PendingRecords& pending) {
    for (std::unique_ptr<PendingRecord>& record : held_) pending.push_back(std::move(record));
    held_.clear();
  });
}

void ResponseWriter::Settle(PendingRecords& records, std::span<const Insertion> outcomes) {
  std::vector<PendingRecord*> pointers(records.size());
  std::transform(records.begin(), records.end(), pointers.begin(), [](const auto& record) { return record.get(); });
  ReportRecords(pointers, outcomes, "Response Inserted");
  // Records are freed only after ReportRecords has told each one its outcome.
  for (std::unique_ptr<PendingRecord>& record : records) handoff::FreedAtHome::Free(std::move(record));
}

}  // namespace qvmongo
