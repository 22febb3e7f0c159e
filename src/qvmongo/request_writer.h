// The request records, stored before their answer (whether a request is recorded decides its answer) and grouped
// across the requests in flight: a group commit on handoff/grouped_calls.h.
//
// A caller hands over its record and waits, or goes on and learns the outcome on the writer thread. The writer thread
// takes every record waiting the moment it is free, starts what each record has to start as it goes out
// (PendingRecord::Departing; what that sends to another store rides along with the insert, handoff/ride_along.h),
// and writes them as record_insert.h says (one unordered insert per collection, whose reply answers each record),
// logging "Request Inserted" for each one stored, then wakes the group's callers at once. Nothing waits for a timer:
// a lone request waits for the hand-off alone, and under load records pile up while an insert is in flight, so
// groups grow with the load. A record posted from an I/O loop's thread is handed over once the loop's ready handlers
// have run (handoff/round_end.h), so the records of one round leave together instead of the first alone. After
// Stop a record is stored at once on its caller's thread.
#pragma once

#include <bson/bson.h>

#include <cstddef>
#include <functional>
#include <string>

#include "handoff/grouped_calls.h"
#include "qvmongo/record_insert.h"

namespace qvmongo {

class RequestWriter {
 public:
  // At most `max_batch` documents go in one insert.
  explicit RequestWriter(size_t max_batch, InsertBatch insert = MongoInsert());

  // Stores `record` together with the records waiting beside it; returns once its Done has run.
  void Store(PendingRecord& record) { calls_.Run(record); }
  // The same without waiting: `record` learns its outcome in its Done, on the writer thread, and must stay put
  // until then.
  void Post(PendingRecord& record) { calls_.Post(record); }
  // Stores the records still waiting and ends the writer thread.
  void Stop() { calls_.Stop(); }

 private:
  const size_t max_batch_;
  const InsertBatch insert_;
  handoff::GroupedCalls<PendingRecord> calls_;  // last: its thread uses the members above
};

// Starts the process's request writer (once; later calls change nothing) and stops it.
void StartRequestWriter(size_t max_batch);
void StopRequestWriter();

// Stores `document` (a request record) in `collection` through the process's request writer, or on this thread
// before it starts and once it has stopped. The back-off is asked first, on this thread; a refusal is logged as
// MongoConnect logs it. True when stored.
bool StoreRequestDocument(const std::string& collection, const bson_t& document);

// The same without waiting: takes `document` (made by bson_new or bson_copy) and calls `done` once with the
// outcome, on the writer thread after the insert, or on this thread when the back-off refuses (at once) or no writer
// runs (from an I/O loop's thread, once its round ends). `departing`, when given, runs once before `done`: as the
// record's group goes out, on the writer thread, or on this thread when the record is not inserted
// (PendingRecord::Departing).
void PostRequestDocument(std::string collection, bson_t* document, std::function<void(bool stored)> done,
                         std::function<void()> departing = {});
// Runs a record's `departing` work (when there is one); what it throws is logged as a recovered failure.
void RunDeparting(const std::function<void()>& departing);

}  // namespace qvmongo
