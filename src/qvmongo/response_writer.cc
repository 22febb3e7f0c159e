#include "qvmongo/response_writer.h"

#include <algorithm>
#include <utility>

namespace qvmongo {

ResponseWriter::ResponseWriter(Limits limits, InsertBatch insert)
    : max_batch_(std::max<size_t>(1, limits.max_batch)),
      insert_(std::move(insert)),
      flusher_({.flush_at = limits.max_batch,
                .max_delay = limits.max_delay,
                .max_pending = limits.max_pending,
                .thread_name = "qv-mongo-resp"},
               [this](PendingRecords& batch) { Write(batch); }) {}

bool ResponseWriter::TryAdd(std::unique_ptr<PendingRecord>& record) {
  return flusher_.TryAdd([&](PendingRecords& pending) { pending.push_back(std::move(record)); });
}

void ResponseWriter::Add(std::unique_ptr<PendingRecord> record) {
  if (flusher_.Add([&](PendingRecords& pending) { pending.push_back(std::move(record)); })) return;
  PendingRecords alone;
  alone.push_back(std::move(record));
  Write(alone);
}

void ResponseWriter::Write(PendingRecords& batch) const {
  std::vector<PendingRecord*> records(batch.size());
  std::transform(batch.begin(), batch.end(), records.begin(), [](const auto& record) { return record.get(); });
  WriteRecords(records, insert_, max_batch_, "Response Inserted");
  for (std::unique_ptr<PendingRecord>& record : batch) qvlogger::FreedAtHome::Free(std::move(record));
}

}  // namespace qvmongo
