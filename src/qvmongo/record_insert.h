// Inserting records in batches, each record learning its own outcome: the one piece under both record writers,
// the response records after the answer (response_writer.h) and the request records before it
// (request_writer.h).
//
// WriteRecords takes each record's document (built by the caller, or built by the writer into documents it
// keeps from one batch to the next, so that building costs no allocation once they have grown), inserts them with one
// unordered insert per collection (one round trip for the whole batch in the common case), logs the writer's line for
// each record stored and then tells each record whether it was stored, in the order they came. A failed insert is
// logged ("Error :" and the driver's text) and reported to each record it lost; the records it did store are reported
// stored, and so is a record refused for a duplicate _id (its own _id: an earlier try stored it).
#pragma once

#include <bson/bson.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "handoff/freed_at_home.h"
#include "qvmongo/connection.h"

namespace qvmongo {

// One record waiting for a writer. Made on its caller's thread, and freed there (handoff/freed_at_home.h) by the
// writer that owns it once its Done has run.
class PendingRecord : public handoff::FreedAtHome {
 public:
  // The collection it goes to.
  virtual const std::string& Collection() const = 0;
  // Its document when its caller built it already: inserted as it stands, without a copy. Null (the default):
  // the writer builds it with Build.
  virtual const bson_t* Built() const { return nullptr; }
  // Appends its members to the empty `document`; false when it cannot be built (it is then not inserted).
  virtual bool Build(bson_t* document) const = 0;
  // Runs once, after its insert: whether it was stored.
  virtual void Done(bool stored) = 0;
  // The request writer runs this once, as the record's group goes out (on its thread, before the insert), or
  // before Done when the record is not inserted at all: for work of its caller that should start together with
  // the insert, so that one wake-up starts it for a whole group.
  virtual void Departing() {}
};

// One document of an insert. (bson_t carries an alignment attribute that a template argument would drop, so
// containers hold this.)
struct DocumentRef {
  const bson_t* document;
};

// Inserts `documents` into `collection` and sets stored[i] for each one stored (`stored` comes all false).
// Failures are its own to log. Called by one writer thread, and by callers once their writer has stopped.
using InsertBatch = std::function<void(const std::string& collection, const std::vector<DocumentRef>& documents,
                                       std::vector<bool>& stored)>;

// The live insert: one unordered bulk insert (one round trip) on a collection it keeps open from one batch to
// the next (connection.h: KeptCollection; concurrent callers that find it busy open their own), without the
// driver's second check of the documents' UTF-8 (our JSON reader already made every text valid UTF-8). Each
// batch asks the back-off first: a batch whose records waited while MongoDB failed under an earlier one fails at
// once instead of waiting out a second time limit.
InsertBatch MongoInsert();

// What became of one record in InsertRecords.
enum class Insertion : uint8_t {
  kUnbuilt,  // it could not be built, so it was not sent
  kFailed,   // sent, not known to be stored (the insert failed, or the server refused it)
  kStored,
};

// Inserts the documents of `records` through `insert`, at most `max_batch` in one insert: the first half of
// WriteRecords, for a writer that decides itself what follows a failure. Says nothing to the records.
std::vector<Insertion> InsertRecords(std::span<PendingRecord* const> records, const InsertBatch& insert,
                                     size_t max_batch);
// The second half: logs `stored_line` for each record stored and tells each record its outcome, in order.
void ReportRecords(std::span<PendingRecord* const> records, std::span<const Insertion> outcomes,
                   std::string_view stored_line);

// Writes `records` through `insert`, at most `max_batch` documents in one insert, logging `stored_line` for each
// record stored.
void WriteRecords(std::span<PendingRecord* const> records, const InsertBatch& insert, size_t max_batch,
                  std::string_view stored_line);

}  // namespace qvmongo
