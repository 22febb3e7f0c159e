#include "qvmongo/response_writer.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>

#include "qvlogger/log.h"
#include "qvlogger/recovered_failure.h"
#include "qvmongo/connection.h"

namespace qvmongo {
namespace {

// Reads the indexes of the documents an unordered bulk insert refused from its reply. True when the reply
// accounts for every document (inserted or refused), so the others are known to be stored.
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
      bson_iter_t index;
      if (!BSON_ITER_HOLDS_DOCUMENT(&errors) || !bson_iter_recurse(&errors, &index) ||
          !bson_iter_find(&index, "index") || !BSON_ITER_HOLDS_NUMBER(&index)) {
        return false;
      }
      const int64_t at = bson_iter_as_int64(&index);
      if (at < 0 || static_cast<size_t>(at) >= documents) return false;
      refused[static_cast<size_t>(at)] = true;
      ++refused_count;
    }
  }
  return inserted >= 0 && static_cast<size_t>(inserted) + refused_count == documents;
}

// One document of a batch, built in place.
class BuiltDocument {
 public:
  BuiltDocument() : document_(bson_new()) {}
  ~BuiltDocument() {
    if (document_) bson_destroy(document_);
  }
  BuiltDocument(BuiltDocument&& other) noexcept : document_(std::exchange(other.document_, nullptr)) {}
  BuiltDocument(const BuiltDocument&) = delete;
  BuiltDocument& operator=(const BuiltDocument&) = delete;
  BuiltDocument& operator=(BuiltDocument&&) = delete;
  bson_t* get() const { return document_; }

 private:
  bson_t* document_;
};

}  // namespace

void InsertIntoMongo(const std::string& collection, const std::vector<DocumentRef>& documents,
                     std::vector<bool>& stored) {
  CollectionResult opened = MongoCollection(collection);
  if (opened.err) return;  // logged by the connection
  bson_t bulk_opts = BSON_INITIALIZER;
  BSON_APPEND_BOOL(&bulk_opts, "ordered", false);
  bson_t insert_opts = BSON_INITIALIZER;
  BSON_APPEND_BOOL(&insert_opts, "validate", false);
  mongoc_bulk_operation_t* bulk =
      mongoc_collection_create_bulk_operation_with_opts(opened.collection.get(), &bulk_opts);
  bson_error_t error;
  bool added = true;
  for (const DocumentRef& ref : documents) {
    added = added && mongoc_bulk_operation_insert_with_opts(bulk, ref.document, &insert_opts, &error);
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
      for (size_t i = 0; i < documents.size(); ++i) stored[i] = !refused[i];
    }
  }
  bson_destroy(&reply);
  mongoc_bulk_operation_destroy(bulk);
  bson_destroy(&insert_opts);
  bson_destroy(&bulk_opts);
}

ResponseWriter::ResponseWriter(Limits limits, InsertBatch insert)
    : max_batch_(std::max<size_t>(1, limits.max_batch)),
      insert_(std::move(insert)),
      flusher_({.flush_at = limits.max_batch, .max_delay = limits.max_delay, .max_pending = limits.max_pending},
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
  std::vector<BuiltDocument> built(batch.size());
  std::vector<bool> stored(batch.size(), false);
  // Usually one collection; a batch that spans a quarter hour's end holds two.
  std::map<std::string_view, std::vector<size_t>> by_collection;
  for (size_t i = 0; i < batch.size(); ++i) {
    try {
      if (batch[i]->Build(built[i].get())) by_collection[batch[i]->Collection()].push_back(i);
    } catch (...) {
      qvlogger::LogCurrentFailure();
    }
  }
  for (const auto& [collection, members] : by_collection) {
    const std::string name(collection);
    for (size_t from = 0; from < members.size(); from += max_batch_) {
      const size_t count = std::min(max_batch_, members.size() - from);
      std::vector<DocumentRef> documents;
      documents.reserve(count);
      for (size_t k = 0; k < count; ++k) documents.push_back({built[members[from + k]].get()});
      std::vector<bool> stored_here(count, false);
      try {
        insert_(name, documents, stored_here);
      } catch (...) {
        qvlogger::LogCurrentFailure();
      }
      for (size_t k = 0; k < count; ++k) stored[members[from + k]] = stored_here[k];
    }
  }
  for (size_t i = 0; i < batch.size(); ++i) {
    try {
      if (stored[i]) QV_LOG("Response Inserted");
      batch[i]->Done(stored[i]);
    } catch (...) {
      qvlogger::LogCurrentFailure();
    }
  }
}

}  // namespace qvmongo
