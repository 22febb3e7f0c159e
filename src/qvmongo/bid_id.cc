/*
 * Builds bid ids and reads them back, where a bid id is a two-character tag, 24 hexadecimal
 * digits, "_" and a stamp. MakeResponseId writes one. ResponseIdStamp pulls out and checks the
 * stamp, and both ParseBidId and ResponseCollection rely on it, so a parse succeeds only for an id
 * that can also name a collection. ParseBidId validates the object id piece and folds its letters
 * to lower case before turning it into an ObjectId.
 */
#include "qvmongo/bid_id.h"

#include <string>

#include "qvlogger/recovered_failure.h"

namespace qvmongo {

std::string MakeResponseId(std::string_view version_tag, const ObjectId& objid, std::string_view stamp) {
  std::string id;
  // Room for the tag, 24 digits, "_" and the stamp: with a two-character tag and a 12-digit stamp
  // that is 2 + 25 + 12 = 39 bytes.
  id.reserve(version_tag.size() + 25 + stamp.size());
  id += version_tag;
  char hex[25];
  // bson_oid_to_string writes 24 digits plus a terminating NUL, hence the 25-byte buffer, but only
  // the 24 digits are appended.
  bson_oid_to_string(&objid.oid(), hex);
  id.append(hex, 24);
  id += '_';
  id += stamp;
  return id;
}

std::string_view ResponseIdStamp(std::string_view responseId) {
  if (responseId.size() < 2) return {};
  std::string_view rest = responseId.substr(2);
  size_t first = rest.find('_');
  if (first == std::string_view::npos) return {};
  std::string_view stamp = rest.substr(first + 1);
  // Cutting at a later "_" keeps any trailing pieces out of the stamp.
  stamp = stamp.substr(0, stamp.find('_'));
  // A year of four digits and month, day, hour and bucket minute of one or two each.
  if (stamp.size() < 8 || stamp.size() > 12) return {};
  for (char c : stamp) {
    if (c < '0' || c > '9') return {};
  }
  return stamp;
}

bool ParseBidId(std::string_view responseId, BidIdParts& parts, std::string& problem) {
  if (responseId.size() < 2) {
    problem = "bid id shorter than its version tag";
    return false;
  }
  std::string_view rest = responseId.substr(2);
  size_t underscore = rest.find('_');
  if (underscore == std::string_view::npos) {
    problem = "bid id without \"_\" after its version tag";
    return false;
  }
  std::string_view hex = rest.substr(0, underscore);
  // Only the first piece's length and digits are checked here; the stamp is checked separately
  // below.
  if (hex.size() != 24 || !bson_oid_is_valid(hex.data(), hex.size())) {
    problem = "bid id whose object id is not 24 hexadecimal digits";
    return false;
  }
  std::string_view stamp = ResponseIdStamp(responseId);
  if (stamp.empty()) {
    problem = "bid id without a collection stamp";
    return false;
  }
  char lower[25];
  // The validity check accepts either letter case, so the copy handed to bson_oid_init_from_string
  // is folded to lower case first.
  for (size_t i = 0; i < 24; ++i) {
    char c = hex[i];
    lower[i] = (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  lower[24] = '\0';
  bson_oid_t oid;
  bson_oid_init_from_string(&oid, lower);
  // Every part is a view into responseId, so the caller's text must outlive `parts`.
  parts.tag = responseId.substr(0, 2);
  parts.trimmed = rest;
  parts.objid = ObjectId(oid);
  parts.stamp = stamp;
  return true;
}

std::string ResponseCollection(std::string_view responseId) {
  std::string_view stamp = ResponseIdStamp(responseId);
  if (stamp.empty()) {
    qvlogger::LogRecoveredFailure("bid id without a collection stamp: " + std::string(responseId));
    return {};
  }
  return "qvresponse_" + std::string(stamp);
}

}  // namespace qvmongo
