// FirstTime remembers the keys it is offered and answers true only the first time it meets each: the driver runs
// a data or segment pass once per distinct element. A few keys are kept in a plain list (a request carries few
// data elements); from the seventeenth on they move to a hash set, so a request with thousands of segments costs
// one lookup per segment.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qvtarget {

struct ViewKeyHash {
  size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
  size_t operator()(const std::pair<std::string_view, std::string_view>& key) const {
    return (*this)(key.first) * 31 + (*this)(key.second);
  }
};

// `Key` holds views: what they point at must outlive the FirstTime.
template <typename Key>
class FirstTime {
 public:
  bool operator()(const Key& key) {
    if (many_.empty()) {
      if (std::find(few_.begin(), few_.end(), key) != few_.end()) return false;
      if (few_.size() < kFew) {
        few_.push_back(key);
        return true;
      }
      many_.insert(few_.begin(), few_.end());
    }
    return many_.insert(key).second;
  }

 private:
  static constexpr size_t kFew = 16;
  std::vector<Key> few_;
  std::unordered_set<Key, ViewKeyHash> many_;
};

}  // namespace qvtarget
