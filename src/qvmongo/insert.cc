/*
 * Builds and inserts stored records. Each thread reuses one BSON document for building them, and
 * every insert failure is written to the log here. Only documents already marked as valid skip the
 * driver's UTF-8 check, and a duplicate _id counts as stored in the insert-once path.
 */
#include "qvmongo/insert.h"

#include "qvextrafunc/scratch_text.h"
#include "qvlogger/log.h"

namespace qvmongo {
namespace {

struct Scratch {
  Scratch() { bson_init(&document); }
  ~Scratch() { bson_destroy(&document); }
  bson_t document;
};

}  // namespace

bson_t* ScratchDocument() {
  thread_local Scratch scratch;
  // A document that grew past the kept size is freed and started anew, so one large record does
  // not keep its buffer for the rest of the thread's life. A smaller one is only reset, so its
  // buffer is reused.
  if (scratch.document.len > qvextrafunc::kKeptScratchBytes) {
    bson_destroy(&scratch.document);
    bson_init(&scratch.document);
  } else {
    bson_reinit(&scratch.document);
  }
  return &scratch.document;
}

bool InsertDocument(const Collection& collection, const bson_t& document, Utf8Check check) {
  // Built once, on the first call from any thread; the language makes that first construction
  // safe. After that the options are only read.
  static const bson_t* const kNoValidation = [] {
    bson_t* opts = bson_new();
    BSON_APPEND_BOOL(opts, "validate", false);
    return opts;
  }();
  bson_error_t error;
  const bson_t* opts = check == Utf8Check::kAlreadyValid ? kNoValidation : nullptr;
  if (mongoc_collection_insert_one(collection.get(), &document, opts, nullptr, &error)) return true;
  QV_LOG("Error :", error.message);
  return false;
}

bool InsertUnlessPresent(const Collection& collection, const bson_t& document) {
  bson_error_t error;
  if (mongoc_collection_insert_one(collection.get(), &document, nullptr, nullptr, &error)) return true;
  // A duplicate key means this _id is already stored, so a resent record counts as success.
  if (error.code == MONGOC_ERROR_DUPLICATE_KEY) return true;
  QV_LOG("Error :", error.message);
  return false;
}

}  // namespace qvmongo
