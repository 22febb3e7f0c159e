// Inserting one stored record, and the failure line shared by the savers.
#pragma once

#include <bson/bson.h>

#include <string>
#include <string_view>

#include "json/fields.h"
#include "qvmongo/bson_form.h"
#include "qvmongo/connection.h"

namespace qvmongo {

// An empty document owned by the calling thread, reused by its next call so that building a record costs no
// allocation once the thread has built one of that size (a larger one than qvextrafunc::kKeptScratchBytes is let
// go). Valid until the thread's next call.
bson_t* ScratchDocument();

// Whether the driver checks a document's texts for valid UTF-8 once more before sending it. Records made only
// of what our JSON reader decoded need no second pass: it already turned every invalid byte into U+FFFD. Texts
// taken from anywhere else (a notice's query values) keep the check.
enum class Utf8Check { kDriver, kAlreadyValid };

// Inserts `document`; an insert error is written to the log as "Error :" and the driver's text.
bool InsertDocument(const Collection& collection, const bson_t& document, Utf8Check check = Utf8Check::kDriver);

// Inserts `document` unless its collection holds a document of the same _id already: true in both cases, so a
// record under an _id made from what it records is stored once however often it is sent. Other errors are
// written to the log as "Error :" and the driver's text.
bool InsertUnlessPresent(const Collection& collection, const bson_t& document);

// Builds the stored form of `record` (bson_form.h) and inserts it.
template <qvjson::Record R>
bool InsertRecord(const Collection& collection, const R& record, Utf8Check check = Utf8Check::kDriver) {
  bson_t* document = ScratchDocument();
  if (!AppendBsonFields(document, record)) return false;
  return InsertDocument(collection, *document, check);
}

}  // namespace qvmongo
