/*
 * Keeps request details in a vector of pairs sorted by key and found by binary search. Slot
 * inserts an empty-text entry where a missing key belongs, so Set and Append keep the order. The
 * readers fall back to a static empty value when the key is absent or holds another alternative.
 */
#include "qvrequest/request_details.h"

#include <algorithm>

namespace qvrequest {
namespace {

template <typename Entries>
auto LowerBound(Entries& entries, std::string_view key) {
  return std::lower_bound(entries.begin(), entries.end(), key,
                          [](const auto& entry, std::string_view k) { return std::string_view(entry.first) < k; });
}

}  // namespace

const DetailValue* RequestDetails::Find(std::string_view key) const {
  auto it = LowerBound(entries_, key);
  return it != entries_.end() && it->first == key ? &it->second : nullptr;
}

DetailValue& RequestDetails::Slot(std::string_view key) {
  auto it = LowerBound(entries_, key);
  // Inserting at the lower bound keeps the vector sorted, with each key present once.
  if (it == entries_.end() || it->first != key) it = entries_.emplace(it, std::string(key), DetailValue());
  return it->second;
}

void RequestDetails::Set(std::string_view key, DetailValue value) { Slot(key) = std::move(value); }

void RequestDetails::Append(std::string_view key, std::string value) {
  DetailValue& slot = Slot(key);
  if (auto* list = std::get_if<std::vector<std::string>>(&slot)) {
    list->push_back(std::move(value));
  } else {
    slot.emplace<std::vector<std::string>>().push_back(std::move(value));
  }
}

const std::string& RequestDetails::Text(std::string_view key) const {
  static const std::string kEmpty;
  // get_if on a null pointer yields null, so an absent key falls to kEmpty as well.
  const auto* text = std::get_if<std::string>(Find(key));
  return text ? *text : kEmpty;
}

int64_t RequestDetails::Int(std::string_view key) const {
  const auto* number = std::get_if<int64_t>(Find(key));
  return number ? *number : 0;
}

const std::vector<std::string>& RequestDetails::List(std::string_view key) const {
  static const std::vector<std::string> kEmpty;
  const auto* list = std::get_if<std::vector<std::string>>(Find(key));
  return list ? *list : kEmpty;
}

}  // namespace qvrequest
