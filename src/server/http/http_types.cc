/*
 * Helpers behind the request and answer records: an ASCII case-insensitive compare shared by
 * header lookup and replacement, the rule for which statuses carry a body, and the split of a
 * request target into path and query.
 */
#include "server/http/http_types.h"

namespace server {

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    // Only ASCII A–Z are folded; every other byte, UTF-8 included, must match exactly.
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

const std::string* HttpRequest::FindHeader(std::string_view name) const {
  for (const auto& h : headers) {
    if (EqualsIgnoreCase(h.name, name)) return &h.value;
  }
  return nullptr;
}

void HttpResponse::SetHeader(std::string_view name, std::string_view value) {
  for (auto& h : headers) {
    if (EqualsIgnoreCase(h.name, name)) {
      h.value = value;
      return;
    }
  }
  if (headers.empty()) headers.reserve(4);  // room for an answer's usual headers at once
  headers.push_back({std::string(name), std::string(value)});
}

// Integer division picks the class: 101/100 is 1, so every 1xx answer is bodiless.
bool StatusAllowsBody(int status) { return status / 100 != 1 && status != 204 && status != 304; }

void SplitTarget(HttpRequest& request) {
  std::string_view target = request.target;
  // An absolute target ("https://host/path?q") keeps its text in `target`; the path starts after the authority.
  size_t scheme = target.find("://");
  if (scheme != std::string_view::npos && target.find('/') > scheme) {
    size_t path_start = target.find('/', scheme + 3);
    target = path_start == std::string_view::npos ? std::string_view() : target.substr(path_start);
  }
  size_t q = target.find('?');
  if (q == std::string_view::npos) {
    request.path = std::string(target);
    request.query.clear();
    request.has_query = false;
  } else {
    request.path = std::string(target.substr(0, q));
    request.query = std::string(target.substr(q + 1));
    request.has_query = true;
  }
}

}  // namespace server
