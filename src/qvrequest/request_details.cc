#include "qvrequest/request_details.h"

namespace qvrequest {

const std::string& RequestDetails::Text(std::string_view key) const {
  static const std::string kEmpty;
  auto it = values_.find(key);
  if (it == values_.end()) return kEmpty;
  const auto* text = std::get_if<std::string>(&it->second);
  return text ? *text : kEmpty;
}

int64_t RequestDetails::Int(std::string_view key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return 0;
  const auto* number = std::get_if<int64_t>(&it->second);
  return number ? *number : 0;
}

const std::vector<std::string>& RequestDetails::List(std::string_view key) const {
  static const std::vector<std::string> kEmpty;
  auto it = values_.find(key);
  if (it == values_.end()) return kEmpty;
  const auto* list = std::get_if<std::vector<std::string>>(&it->second);
  return list ? *list : kEmpty;
}

}  // namespace qvrequest
