// ProcessDetails: the query values of one notice, click or impression call, under the keys the tracking
// endpoints name ("bidid", "price", "bannerid", ...). Every key the endpoint names is present; a query key that
// was absent gives the empty text. Made fresh per call and only read after it is built.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace qvrequest {

using ProcessDetails = std::map<std::string, std::string, std::less<>>;

// The text under `key`; empty when absent.
inline const std::string& DetailText(const ProcessDetails& details, std::string_view key) {
  static const std::string kEmpty;
  auto it = details.find(key);
  return it == details.end() ? kEmpty : it->second;
}

}  // namespace qvrequest
