#include "qvad/response_array.h"

#include "json/writer.h"

namespace qvad {

void ResponseArray::SetText(std::string key, std::string_view text) {
  std::string json;
  qvjson::AppendQuoted(json, text);
  members_[std::move(key)] = std::move(json);
}

std::string_view ResponseArray::Json(std::string_view key) const {
  auto it = members_.find(key);
  return it == members_.end() ? std::string_view() : std::string_view(it->second);
}

std::string ResponseArray::ToJson() const {
  std::string out = "{";
  for (const auto& [key, json] : members_) {
    if (out.size() > 1) out += ',';
    qvjson::AppendQuoted(out, key);
    out += ':';
    out += json;
  }
  out += '}';
  return out;
}

}  // namespace qvad
