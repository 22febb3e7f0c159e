// ResponseArray: the answer a bid pipeline hands to the endpoint. Keys map to values already written as JSON,
// so the map is encoded once for the answer and reused as-is for the log line and the stored response.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace qvad {

class ResponseArray {
 public:
  void SetJson(std::string key, std::string json) {
    members_[std::move(key)] = std::move(json);
    json_.clear();
  }
  void SetText(std::string key, std::string_view text);
  void SetInt(std::string key, int64_t value) { SetJson(std::move(key), std::to_string(value)); }

  bool empty() const { return members_.empty(); }
  bool Has(std::string_view key) const { return members_.find(key) != members_.end(); }
  // The JSON text of a member, or empty when absent.
  std::string_view Json(std::string_view key) const;

  // {"key":value,...} with keys in sorted order, no line feed. Made once: the pipeline's log line and stored
  // record and the endpoint's answer all use the same text.
  const std::string& ToJson() const;

 private:
  std::map<std::string, std::string, std::less<>> members_;
  mutable std::string json_;  // empty until ToJson; cleared by every change
};

}  // namespace qvad
