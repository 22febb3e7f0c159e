#include "qvmongo/bid_id.h"

namespace qvmongo {

std::string MakeResponseId(std::string_view version_tag, const ObjectId& objid, std::string_view stamp) {
  std::string id;
  id.reserve(version_tag.size() + 25 + stamp.size());
  id += version_tag;
  char hex[25];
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
  stamp = stamp.substr(0, stamp.find('_'));
  if (stamp.empty()) return {};
  for (char c : stamp) {
    if (c < '0' || c > '9') return {};
  }
  return stamp;
}

}  // namespace qvmongo
