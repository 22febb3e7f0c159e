// Reading and changing a stored response record on behalf of the tracking operations (notices.h). Internal to
// qvmongo.
//
// A notice or click may arrive before its response record is stored: the record is written after the answer.
// Both calls therefore ask again a few times, over a bounded fraction of a second, before they give up on a
// record that is not there.
#pragma once

#include <bson/bson.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "qvmongo/connection.h"
#include "qvmongo/object_id.h"

namespace qvmongo {

enum class Lookup { kFound, kNotFound, kFailed };

// The members of a response record that the notices use. Numbers are read whatever their stored type.
struct ResponseKeys {
  int64_t bidderid = 0;
  std::string requestid;
  std::string data;      // the answer as JSON
  bool counted = false;  // the impression id asked about stands in the list asked about
};

// Reads the record `objid` of `collection` into `keys`, and whether its list `counted_list` (the impression ids
// a kind of notice has counted) holds `impid`. A driver error is written to the log as "Error :" and its text.
Lookup FindResponse(const Collection& collection, const ObjectId& objid, const char* counted_list,
                    std::string_view impid, ResponseKeys& keys);

// Applies `update` to the one record that `filter` matches, as one atomic update. kNotFound when nothing
// matched; a driver error is written to the log as "Error :" and its text. `retry_missing`: ask again while
// nothing matches (for a filter on the _id alone, whose record may not be stored yet).
Lookup UpdateResponse(const Collection& collection, const bson_t& filter, const bson_t& update, bool retry_missing);

}  // namespace qvmongo
