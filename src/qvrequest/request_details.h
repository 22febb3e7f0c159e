// RequestDetails: what the endpoint learned about one request (query values, request line, headers, the viewer
// cookie), completed by the pipeline with the exchange account's keys. Made fresh per request; the pipeline
// writes its keys before the first stage runs and everything after only reads.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qvrequest {

using DetailValue = std::variant<std::string, std::vector<std::string>, int64_t>;

class RequestDetails {
 public:
  // Keys are named in keys.h.
  void Set(std::string_view key, DetailValue value) { values_.insert_or_assign(std::string(key), std::move(value)); }

  // The text under `key`; empty when absent or not a text.
  const std::string& Text(std::string_view key) const;
  // The integer under `key`; 0 when absent or not an integer.
  int64_t Int(std::string_view key) const;
  // The list under `key`; empty when absent or not a list.
  const std::vector<std::string>& List(std::string_view key) const;
  bool Has(std::string_view key) const { return values_.find(key) != values_.end(); }

  const std::map<std::string, DetailValue, std::less<>>& values() const { return values_; }

 private:
  std::map<std::string, DetailValue, std::less<>> values_;
};

}  // namespace qvrequest
