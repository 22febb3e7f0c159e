/*
 * Looks up and changes one stored response record, asking again while the record is not there yet.
 * FindResponse builds an `_id` filter and a projection of the members the notices read, then runs
 * a find for one document inside WithPauses. UpdateResponse runs `update_one` inside WithPauses
 * only when `retry_missing` is set. WithPauses repeats an attempt only while it yields kNotFound,
 * so a found record or a driver error ends it at once. The helpers read text, numbers and list
 * membership from the returned documents, giving zero or false when a member is missing or has
 * another type.
 */
#include "qvmongo/response_update.h"

#include <chrono>
#include <thread>

#include "qvlogger/log.h"

namespace qvmongo {
namespace {

// The pauses before each new attempt: about a third of a second in all.
constexpr std::chrono::milliseconds kPauses[] = {std::chrono::milliseconds(10), std::chrono::milliseconds(20),
                                                 std::chrono::milliseconds(40), std::chrono::milliseconds(80),
                                                 std::chrono::milliseconds(160)};

// Runs `attempt` (() -> Lookup) until it finds what it looks for, fails, or the pauses run out.
template <typename Attempt>
Lookup WithPauses(Attempt&& attempt) {
  // The first attempt runs without a pause, and each pause precedes one more attempt: at most six
  // attempts, sleeping 10+20+40+80+160 = 310 ms in all when none finds anything.
  Lookup result = attempt();
  for (auto pause : kPauses) {
    // kFound and kFailed both end the retries; only a record not stored yet is worth waiting for.
    if (result != Lookup::kNotFound) break;
    std::this_thread::sleep_for(pause);
    result = attempt();
  }
  return result;
}

// `iter` must stand on a UTF-8 element. The view points into that element's document and lives
// only as long as the document does.
std::string_view TextAt(const bson_iter_t& iter) {
  uint32_t length = 0;
  const char* text = bson_iter_utf8(&iter, &length);
  return {text, length};
}

// Whether the array `key` of `doc` holds the text `wanted`.
bool ListHolds(const bson_t* doc, const char* key, std::string_view wanted) {
  bson_iter_t iter, element;
  if (!bson_iter_init_find(&iter, doc, key) || !BSON_ITER_HOLDS_ARRAY(&iter) || !bson_iter_recurse(&iter, &element)) {
    return false;
  }
  while (bson_iter_next(&element)) {
    if (BSON_ITER_HOLDS_UTF8(&element) && TextAt(element) == wanted) return true;
  }
  return false;
}

// Int32, int64 and double are converted by bson_iter_as_int64, so a stored 3.9 gives 3. A missing
// key or any other type gives 0.
int64_t NumberAt(const bson_t* doc, const char* key) {
  bson_iter_t iter;
  if (!bson_iter_init_find(&iter, doc, key)) return 0;
  if (BSON_ITER_HOLDS_INT32(&iter) || BSON_ITER_HOLDS_INT64(&iter) || BSON_ITER_HOLDS_DOUBLE(&iter)) {
    return bson_iter_as_int64(&iter);
  }
  return 0;
}

}  // namespace

Lookup FindResponse(const Collection& collection, const ObjectId& objid, const char* counted_list,
                    std::string_view impid, ResponseKeys& keys) {
  // The filter and options are built once and reused by every attempt, then destroyed after the
  // last one.
  bson_t filter = BSON_INITIALIZER;
  BSON_APPEND_OID(&filter, "_id", &objid.oid());
  bson_t opts = BSON_INITIALIZER;
  bson_t projection;
  BSON_APPEND_DOCUMENT_BEGIN(&opts, "projection", &projection);
  BSON_APPEND_INT32(&projection, "bidderid", 1);
  BSON_APPEND_INT32(&projection, "requestid", 1);
  BSON_APPEND_INT32(&projection, "data", 1);
  BSON_APPEND_INT32(&projection, counted_list, 1);
  bson_append_document_end(&opts, &projection);
  // An `_id` matches at most one record.
  BSON_APPEND_INT64(&opts, "limit", 1);

  Lookup result = WithPauses([&] {
    mongoc_cursor_t* cursor = mongoc_collection_find_with_opts(collection.get(), &filter, &opts, nullptr);
    const bson_t* doc = nullptr;
    Lookup found = Lookup::kNotFound;
    // `keys` is written only when a record came back. A member that is absent or not text leaves
    // its earlier value in `keys`.
    if (mongoc_cursor_next(cursor, &doc)) {
      keys.bidderid = NumberAt(doc, "bidderid");
      bson_iter_t iter;
      // The texts are copied into `keys`' strings before the cursor, and the document it owns, is
      // destroyed below.
      if (bson_iter_init_find(&iter, doc, "requestid") && BSON_ITER_HOLDS_UTF8(&iter)) keys.requestid = TextAt(iter);
      if (bson_iter_init_find(&iter, doc, "data") && BSON_ITER_HOLDS_UTF8(&iter)) keys.data = TextAt(iter);
      keys.counted = ListHolds(doc, counted_list, impid);
      found = Lookup::kFound;
    } else {
      bson_error_t error;
      // An empty cursor with no error means no record matched, which is kNotFound and is asked
      // again.
      if (mongoc_cursor_error(cursor, &error)) {
        QV_LOG("Error :", error.message);
        found = Lookup::kFailed;
      }
    }
    mongoc_cursor_destroy(cursor);
    return found;
  });
  bson_destroy(&opts);
  bson_destroy(&filter);
  return result;
}

Lookup UpdateResponse(const Collection& collection, const bson_t& filter, const bson_t& update, bool retry_missing) {
  auto attempt = [&] {
    bson_t reply;
    bson_error_t error;
    bool sent = mongoc_collection_update_one(collection.get(), &filter, &update, nullptr, &reply, &error);
    Lookup result = Lookup::kFailed;
    if (!sent) {
      QV_LOG("Error :", error.message);
    } else {
      // matchedCount counts matched records, not changed ones, so an update that changes nothing
      // still gives kFound.
      result = NumberAt(&reply, "matchedCount") > 0 ? Lookup::kFound : Lookup::kNotFound;
    }
    bson_destroy(&reply);
    return result;
  };
  // Without `retry_missing`, one try decides, and a zero match is returned as kNotFound at once.
  return retry_missing ? WithPauses(attempt) : attempt();
}

}  // namespace qvmongo
