/*
 * Counts request and response records in a time window, grouped by bidder and by traits of the
 * request, using MongoDB aggregation. BuildPipeline writes a $match on `datetime` and then a
 * $group. The group's `_id` is the key from AppendGroupKey, and its other members are $sum
 * accumulators. ReadGroups runs the pipeline and decodes each result document into the caller's
 * group type with ReadBsonFields. RequestGroups counts records per key. ResponseGroups adds
 * `ad_id` to the key and also sums the notice, share, price, click and impression members.
 */
#include "qvmongo/rollup_groups.h"

#include <bson/bson.h>
#include <mongoc/mongoc.h>

#include <initializer_list>
#include <type_traits>
#include <utility>

#include "qvmongo/bson_read.h"

namespace qvmongo {
namespace {

// A path of one version or, when the record has nothing there, the path of the other version.
void AppendEitherPath(bson_t* key, const char* name, const char* first, const char* second) {
  // $ifNull gives the first path's value unless it is missing or null, and the second's otherwise.
  // A record without `site.domain` but with `site.inventory.domain` "a.com" is grouped under
  // domain "a.com".
  bson_t either;
  bson_t paths;
  BSON_APPEND_DOCUMENT_BEGIN(key, name, &either);
  BSON_APPEND_ARRAY_BEGIN(&either, "$ifNull", &paths);
  BSON_APPEND_UTF8(&paths, "0", first);
  BSON_APPEND_UTF8(&paths, "1", second);
  bson_append_array_end(&either, &paths);
  bson_append_document_end(key, &either);
}

// Records that differ in any of these values fall into different groups, so each result is one
// distinct combination.
void AppendGroupKey(bson_t* group, bool with_ad_id) {
  bson_t key;
  BSON_APPEND_DOCUMENT_BEGIN(group, "_id", &key);
  BSON_APPEND_UTF8(&key, "bidderid", "$bidderid");
  // Only response records are split further by `ad_id`.
  if (with_ad_id) BSON_APPEND_UTF8(&key, "ad_id", "$ad_id");
  BSON_APPEND_UTF8(&key, "country", "$geo.country");
  AppendEitherPath(&key, "domain", "$site.domain", "$site.inventory.domain");
  BSON_APPEND_UTF8(&key, "os", "$device.os");
  BSON_APPEND_UTF8(&key, "ip_address", "$device.ip");
  BSON_APPEND_UTF8(&key, "user_agent", "$device.ua");
  BSON_APPEND_UTF8(&key, "language", "$device.language");
  BSON_APPEND_UTF8(&key, "currency", "$cur");
  BSON_APPEND_UTF8(&key, "user_age", "$user.yob");
  BSON_APPEND_UTF8(&key, "gender", "$user.gender");
  AppendEitherPath(&key, "device_type", "$device.type", "$device.devicetype");
  BSON_APPEND_UTF8(&key, "device_make", "$device.make");
  BSON_APPEND_UTF8(&key, "device_model", "$device.model");
  BSON_APPEND_UTF8(&key, "page_url", "$site.page");
  AppendEitherPath(&key, "ref_url", "$site.refpage", "$site.ref");
  bson_append_document_end(group, &key);
}

// An integral value gives {$sum: 1}, which counts records. A text value gives {$sum: "$path"},
// which adds that member's values and skips non-numeric ones, as MongoDB's $sum does.
template <typename Value>
void AppendSum(bson_t* group, const char* name, const Value& value) {
  bson_t sum;
  BSON_APPEND_DOCUMENT_BEGIN(group, name, &sum);
  if constexpr (std::is_integral_v<Value>) {
    BSON_APPEND_INT32(&sum, "$sum", value);
  } else {
    BSON_APPEND_UTF8(&sum, "$sum", value);
  }
  bson_append_document_end(group, &sum);
}

struct Sum {
  const char* name;
  // `path` is null for a member that counts records.
  const char* path;  // null: one per record
};

// [{$match: {datetime: {$gte: from, $lt: to}}}, {$group: {_id: <key>, <sums>}}]
void BuildPipeline(bson_t* pipeline, const RecordTimes& times, bool with_ad_id, std::initializer_list<Sum> sums) {
  // BSON arrays take the keys "0", "1" and so on in order, as the two stages below use.
  bson_t stages;
  bson_t match;
  bson_t match_body;
  bson_t range;
  bson_t group_stage;
  bson_t group;
  BSON_APPEND_ARRAY_BEGIN(pipeline, "pipeline", &stages);
  BSON_APPEND_DOCUMENT_BEGIN(&stages, "0", &match);
  BSON_APPEND_DOCUMENT_BEGIN(&match, "$match", &match_body);
  BSON_APPEND_DOCUMENT_BEGIN(&match_body, "datetime", &range);
  // The lengths are passed, so `from` and `to` need no terminating NUL. On text, $gte and $lt
  // compare strings, giving the half-open window [from, to).
  bson_append_utf8(&range, "$gte", -1, times.from.data(), static_cast<int>(times.from.size()));
  bson_append_utf8(&range, "$lt", -1, times.to.data(), static_cast<int>(times.to.size()));
  bson_append_document_end(&match_body, &range);
  bson_append_document_end(&match, &match_body);
  bson_append_document_end(&stages, &match);
  BSON_APPEND_DOCUMENT_BEGIN(&stages, "1", &group_stage);
  BSON_APPEND_DOCUMENT_BEGIN(&group_stage, "$group", &group);
  AppendGroupKey(&group, with_ad_id);
  for (const Sum& sum : sums) {
    if (sum.path) {
      AppendSum(&group, sum.name, sum.path);
    } else {
      AppendSum(&group, sum.name, 1);
    }
  }
  bson_append_document_end(&group_stage, &group);
  bson_append_document_end(&stages, &group_stage);
  bson_append_array_end(pipeline, &stages);
}

template <typename Group>
Error ReadGroups(const Collection& collection, const bson_t& pipeline, std::vector<Group>& out) {
  // mongoc_collection_aggregate accepts a document whose "pipeline" member holds the stage array,
  // which is the form BuildPipeline writes.
  mongoc_cursor_t* cursor =
      mongoc_collection_aggregate(collection.get(), MONGOC_QUERY_NONE, &pipeline, nullptr, nullptr);
  const bson_t* document = nullptr;
  // Groups are appended as they are read. When the cursor fails partway, the groups already read
  // stay in `out` next to the returned error.
  while (mongoc_cursor_next(cursor, &document)) {
    Group group;
    ReadBsonFields(*document, group);
    out.push_back(std::move(group));
  }
  bson_error_t error;
  Error result;
  if (mongoc_cursor_error(cursor, &error)) result = Error(error.message);
  // The cursor is destroyed only after its error has been read.
  mongoc_cursor_destroy(cursor);
  return result;
}

}  // namespace

Error RequestGroups(const Collection& requests, const RecordTimes& times, std::vector<ReqMigration>& out) {
  bson_t pipeline = BSON_INITIALIZER;
  // Each request record adds one to its group's `request_count`.
  BuildPipeline(&pipeline, times, false, {{"request_count", nullptr}});
  Error error = ReadGroups(requests, pipeline, out);
  bson_destroy(&pipeline);
  return error;
}

Error ResponseGroups(const Collection& responses, const RecordTimes& times, std::vector<ResMigration>& out) {
  bson_t pipeline = BSON_INITIALIZER;
  // `response_count` counts records. Each other sum adds that member's stored numbers, and a
  // record without a numeric value there adds nothing.
  BuildPipeline(&pipeline, times, true,
                {{"response_count", nullptr},
                 {"winnotice_count", "$win_notice"},
                 {"testwinnotice_count", "$test_win_notice"},
                 {"adminshare_count", "$adminshare"},
                 {"price_count", "$price"},
                 {"clickcount", "$click"},
                 {"impressioncount", "$impression"}});
  Error error = ReadGroups(responses, pipeline, out);
  bson_destroy(&pipeline);
  return error;
}

}  // namespace qvmongo
