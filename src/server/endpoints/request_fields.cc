#include "server/endpoints/request_fields.h"

#include "qvrequest/keys.h"

namespace server {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsTokenChar(unsigned char c) {
  if (c <= ' ' || c >= 0x7f) return false;
  return std::string_view("\"(),/:;<=>?@[\\]{}").find(static_cast<char>(c)) == std::string_view::npos;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

bool PercentDecode(std::string_view text, bool plus_is_space, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size()) return false;
      int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return false;
      out += static_cast<char>(hi << 4 | lo);
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return true;
}

std::map<std::string, std::vector<std::string>> ParseQuery(std::string_view query) {
  std::map<std::string, std::vector<std::string>> values;
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
    size_t eq = pair.find('=');
    std::string key, value;
    if (!PercentDecode(pair.substr(0, eq), true, key)) continue;
    if (eq != std::string_view::npos && !PercentDecode(pair.substr(eq + 1), true, value)) continue;
    values[key].push_back(std::move(value));
  }
  return values;
}

std::string FirstQueryValue(const std::map<std::string, std::vector<std::string>>& query, const std::string& key) {
  auto it = query.find(key);
  return it == query.end() || it->second.empty() ? std::string() : it->second.front();
}

std::string CanonicalHeaderName(std::string_view name) {
  for (unsigned char c : name) {
    if (!IsTokenChar(c)) return std::string(name);
  }
  std::string out(name);
  bool upper = true;
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    upper = c == '-';
  }
  return out;
}

bool FindCookie(const HttpRequest& request, std::string_view name, std::string& value) {
  for (const auto& header : request.headers) {
    if (!EqualsIgnoreCase(header.name, "cookie")) continue;
    std::string_view rest = header.value;
    while (!rest.empty()) {
      size_t semi = rest.find(';');
      std::string_view part = Trim(rest.substr(0, semi));
      rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
      size_t eq = part.find('=');
      if (eq == std::string_view::npos || Trim(part.substr(0, eq)) != name) continue;
      std::string_view v = Trim(part.substr(eq + 1));
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      value = std::string(v);
      return true;
    }
  }
  return false;
}

qvrequest::RequestDetails getRequestDetails(const HttpRequest& request) {
  qvrequest::RequestDetails details;
  auto query = ParseQuery(request.query);
  details.Set(qvrequest::keys::kDspName, FirstQueryValue(query, "dsp"));
  details.Set(qvrequest::keys::kKey, FirstQueryValue(query, "secret_key"));
  details.Set(qvrequest::keys::kMethod, request.method);
  details.Set(qvrequest::keys::kUrl, request.target);
  details.Set(qvrequest::keys::kProto, request.proto);
  details.Set(qvrequest::keys::kHost, request.host);
  details.Set(qvrequest::keys::kRemoteAddr, request.remote_address);
  // Headers come last, so a header named like a fixed entry replaces it with its list of values.
  std::map<std::string, std::vector<std::string>> headers;
  for (const auto& header : request.headers) headers[CanonicalHeaderName(header.name)].push_back(header.value);
  for (auto& [name, values] : headers) details.Set(name, std::move(values));
  return details;
}

}  // namespace server
