// RequestDetails: what the endpoint learned about one request (query values, request line, headers, the viewer
// cookie), completed by the pipeline with the exchange account's keys. Made fresh per request; the pipeline
// writes its keys before the first stage runs and everything after only reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qvrequest {

using DetailValue = std::variant<std::string, std::vector<std::string>, int64_t>;

class RequestDetails {
 public:
  // Room for `keys` keys in all: a map made with room for every key it gets takes one allocation for its entries.
  void Reserve(size_t keys) { entries_.reserve(keys); }

  // Keys are named in keys.h.
  void Set(std::string_view key, DetailValue value);
  // Adds `value` to the list under `key`; a key that holds no list yet (absent, a text or an integer) is given a
  // list of `value` alone.
  void Append(std::string_view key, std::string value);

  // The text under `key`; empty when absent or not a text.
  const std::string& Text(std::string_view key) const;
  // The integer under `key`; 0 when absent or not an integer.
  int64_t Int(std::string_view key) const;
  // The list under `key`; empty when absent or not a list.
  const std::vector<std::string>& List(std::string_view key) const;
  bool Has(std::string_view key) const { return Find(key) != nullptr; }

 private:
  using Entry = std::pair<std::string, DetailValue>;

  const DetailValue* Find(std::string_view key) const;
  // The entry of `key`, made (holding an empty text) when absent.
  DetailValue& Slot(std::string_view key);

  // Sorted by key. A request has a few dozen keys at most: one block searched by halves beats a node per key.
  std::vector<Entry> entries_;
};

}  // namespace qvrequest
