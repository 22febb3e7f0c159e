#include "qvmongo/record_insert.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "qvlogger/log.h"
#include "qvlogger/recovered_failure.h"

namespace qvmongo {
namespace {

// MongoDB's code for a document whose _id is taken.
constexpr int64_t kDuplicateKey = 11000;

// Reads the indexes of the documents an unordered bulk insert refused from its reply. A document refused for a
// duplicate _id is not among them: a record's _id is its own, so the document with that _id is this record,
// stored by an earlier try whose reply never came back (a connection lost or timed out after the server had
// taken it). True when the reply accounts for every document (inserted or refused), so the others are known to
// be stored.
bool ReadRefused(const bson_t& reply, size_t documents, std::vector<bool>& refused) {
  bson_iter_t it, errors;
  int64_t inserted = -1;
  if (bson_iter_init_find(&it, &reply, "nInserted") && BSON_ITER_HOLDS_NUMBER(&it)) {
    inserted = bson_iter_as_int64(&it);
  }
  size_t refused_count = 0;
  if (bson_iter_init_find(&it, &reply, "writeErrors") && BSON_ITER_HOLDS_ARRAY(&it) &&
      bson_iter_recurse(&it, &errors)) {
    while (bson_iter_next(&errors)) {
      bson_iter_t index, code;
      if (!BSON_ITER_HOLDS_DOCUMENT(&errors) || !bson_iter_recurse(&errors, &index) ||
          !bson_iter_find(&index, "index") || !BSON_ITER_HOLDS_NUMBER(&index)) {
        return false;
      }
      const int64_t at = bson_iter_as_int64(&index);
      if (at < 0 || static_cast<size_t>(at) >= documents) return false;
      const bool duplicate = bson_iter_recurse(&errors, &code) && bson_iter_find(&code, "code") &&
                             BSON_ITER_HOLDS_NUMBER(&code) && bson_iter_as_int64(&code) == kDuplicateKey;
      refused[static_cast<size_t>(at)] = !duplicate;
      ++refused_count;
    }
  }
  return inserted >= 0 && static_cast<size_t>(inserted) + refused_count == documents;
}

const bson_t* Options(const char* key) {
  bson_t* options = bson_new();
  BSON_APPEND_BOOL(options, key, false);
  return options;
}

// One unordered bulk insert of `documents` on the collection `kept` opens.
void BulkInsert(KeptCollection& kept, const std::string& collection, const std::vector<DocumentRef>& documents,
                std::vector<bool>& stored) {
  static const bson_t* const kUnordered = Options("ordered");
  static const bson_t* const kNoValidation = Options("validate");
  mongoc_collection_t* target = kept.Open(collection);
  if (target == nullptr) return;  // logged by the connection
  mongoc_bulk_operation_t* bulk = mongoc_collection_create_bulk_operation_with_opts(target, kUnordered);
  bson_error_t error;
  bool added = true;
  for (const DocumentRef& ref : documents) {
    added = added && mongoc_bulk_operation_insert_with_opts(bulk, ref.document, kNoValidation, &error);
  }
  bson_t reply = BSON_INITIALIZER;
  if (!added) {
    QV_LOG("Error :", error.message);
  } else if (mongoc_bulk_operation_execute(bulk, &reply, &error) != 0) {
    stored.assign(documents.size(), true);
  } else {
    QV_LOG("Error :", error.message);
    std::vector<bool> refused(documents.size(), false);
    if (ReadRefused(reply, documents.size(), refused)) {
      // The server answered for each document: the connection is sound.
      for (size_t i = 0; i < documents.size(); ++i) stored[i] = !refused[i];
    } else {
      kept.Failed(error);
    }
  }
  bson_destroy(&reply);
  mongoc_bulk_operation_destroy(bulk);
}

// The live insert's state: the collection its writer keeps open.
class KeptInsert {
 public:
  void Insert(const std::string& collection, const std::vector<DocumentRef>& documents, std::vector<bool>& stored) {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (lock.owns_lock()) {
      BulkInsert(kept_, collection, documents, stored);
      return;
    }
    KeptCollection own;  // another caller has the kept one: this call opens and closes its own
    BulkInsert(own, collection, documents, stored);
  }

 private:
  std::mutex mutex_;
  KeptCollection kept_;
};

// The documents the writers build records into, kept by each writing thread from one batch to the next. A
// document that grew beyond kKeptBytes is let go, so that one huge record does not pin its memory.
class BuildDocuments {
 public:
  // One document the writer builds into (held like DocumentRef: bson_t's alignment attribute would be dropped).
  struct Slot {
    bson_t* document;
  };

  ~BuildDocuments() {
    for (Slot& slot : slots_) bson_destroy(slot.document);
  }
  // `count` empty documents, valid until the next call.
  const Slot* Take(size_t count) {
    for (size_t i = 0; i < std::min(count, slots_.size()); ++i) {
      if (slots_[i].document->len > kKeptBytes) {
        bson_destroy(slots_[i].document);
        slots_[i].document = bson_new();
      } else {
        bson_reinit(slots_[i].document);
      }
    }
    while (slots_.size() < count) slots_.push_back({bson_new()});
    return slots_.data();
  }

 private:
  static constexpr uint32_t kKeptBytes = 64 * 1024;
  std::vector<Slot> slots_;
};

}  // namespace

InsertBatch MongoInsert() {
  auto state = std::make_shared<KeptInsert>();
  return [state](const std::string& collection, const std::vector<DocumentRef>& documents, std::vector<bool>& stored) {
    state->Insert(collection, documents, stored);
  };
}

std::vector<Insertion> InsertRecords(std::span<PendingRecord* const> records, const InsertBatch& insert,
                                     size_t max_batch) {
  max_batch = std::max<size_t>(1, max_batch);
  thread_local BuildDocuments build_documents;
  const BuildDocuments::Slot* scratch = build_documents.Take(records.size());
  std::vector<DocumentRef> built(records.size(), DocumentRef{nullptr});
  std::vector<Insertion> outcomes(records.size(), Insertion::kUnbuilt);
  // Usually one collection; a batch that spans a quarter hour's end holds two.
  std::map<std::string_view, std::vector<size_t>> by_collection;
  for (size_t i = 0; i < records.size(); ++i) {
    try {
      built[i].document = records[i]->Built();
      if (built[i].document == nullptr && records[i]->Build(scratch[i].document))
        built[i].document = scratch[i].document;
      if (built[i].document != nullptr) {
        by_collection[records[i]->Collection()].push_back(i);
        outcomes[i] = Insertion::kFailed;
      }
    } catch (...) {
      qvlogger::LogCurrentFailure();
    }
  }
  for (const auto& [collection, members] : by_collection) {
    const std::string name(collection);
    for (size_t from = 0; from < members.size(); from += max_batch) {
      const size_t count = std::min(max_batch, members.size() - from);
      std::vector<DocumentRef> documents;
      documents.reserve(count);
      for (size_t k = 0; k < count; ++k) documents.push_back(built[members[from + k]]);
      std::vector<bool> stored_here(count, false);
      try {
        insert(name, documents, stored_here);
      } catch (...) {
        qvlogger::LogCurrentFailure();
      }
      for (size_t k = 0; k < count; ++k) {
        if (stored_here[k]) outcomes[members[from + k]] = Insertion::kStored;
      }
    }
  }
  return outcomes;
}

void ReportRecords(std::span<PendingRecord* const> records, std::span<const Insertion> outcomes,
                   std::string_view stored_line) {
  for (size_t i = 0; i < records.size(); ++i) {
    const bool stored = i < outcomes.size() && outcomes[i] == Insertion::kStored;
    try {
      if (stored) QV_LOG(stored_line);
      records[i]->Done(stored);
    } catch (...) {
      qvlogger::LogCurrentFailure();
    }
  }
}

void WriteRecords(std::span<PendingRecord* const> records, const InsertBatch& insert, size_t max_batch,
                  std::string_view stored_line) {
  ReportRecords(records, InsertRecords(records, insert, max_batch), stored_line);
}

}  // namespace qvmongo
