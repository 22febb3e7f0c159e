#include "qvad/response_array.h"

#include "json/writer.h"

namespace qvad {

void ResponseArray::SetText(std::string key, std::string_view text) {
  std::string json;
  json.reserve(text.size() + 2);  // the quotes; escapes, when any, grow it
  qvjson::AppendQuoted(json, text);
  SetJson(std::move(key), std::move(json));
}

std::string_view ResponseArray::Json(std::string_view key) const {
  auto it = members_.find(key);
  return it == members_.end() ? std::string_view() : std::string_view(it->second);
}

const std::string& ResponseArray::ToJson() const {
  if (!json_.empty()) return json_;
  size_t size = 2;  // the braces; keys needing escapes, when any, grow it
  for (const auto& [key, json] : members_) size += key.size() + json.size() + 4;  // quotes, colon, comma
  json_.reserve(size);
  json_ = "{";
  for (const auto& [key, json] : members_) {
    if (json_.size() > 1) json_ += ',';
    qvjson::AppendQuoted(json_, key);
    json_ += ':';
    json_ += json;
  }
  json_ += '}';
  return json_;
}

}  // namespace qvad
