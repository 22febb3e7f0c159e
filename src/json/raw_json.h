// RawJson: a member that holds one JSON value undecoded (the `ext` members).
//
// Decoding keeps the value's bytes exactly as received, except that a JSON null leaves the member as it was
// (absent, like any other member given null); encoding writes them compacted, with the writer's string escapes
// applied inside their strings. Empty bytes mean the member is absent.
#pragma once

#include <string>
#include <string_view>

namespace qvjson {

struct RawJson {
  std::string bytes;

  RawJson() = default;
  explicit RawJson(std::string json) : bytes(std::move(json)) {}

  bool empty() const { return bytes.empty(); }
  std::string_view view() const { return bytes; }

  friend bool operator==(const RawJson& a, const RawJson& b) = default;
};

}  // namespace qvjson
