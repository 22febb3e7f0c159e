/*
 * Reads the parts of an HTTP request that the endpoints use. ForEachRawPair splits a query string
 * on "&", skipping empty pairs and any that hold ";". Each key and value then goes through
 * PercentDecode, with "+" read as a blank. ParseQuery keeps every decoded value per key, while
 * QueryValue stops at the first match without building a map. FindCookie scans every Cookie
 * header, and getRequestDetails puts fixed request fields first and then every header under its
 * canonical name.
 */
#include "server/endpoints/request_fields.h"

#include "qvrequest/keys.h"

namespace server {
namespace {

// The value of one hex digit in either case, or -1, which PercentDecode treats as a malformed
// escape.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Printable ASCII other than the blank and the listed separators; a header name with any other
// byte keeps its spelling.
bool IsTokenChar(unsigned char c) {
  if (c <= ' ' || c >= 0x7f) return false;
  return std::string_view("\"(),/:;<=>?@[\\]{}").find(static_cast<char>(c)) == std::string_view::npos;
}

// Strips only blanks and tabs, the padding allowed around cookie pieces.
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
      // An escape needs two more characters: in "a%4", i is 1 and i + 2 is 3, the size, so
      // decoding fails.
      if (i + 2 >= text.size()) return false;
      int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
      // On false, `out` holds a partial decode; every caller drops it.
      if (hi < 0 || lo < 0) return false;
      // "%2B" gives hi 2 and lo 11, the byte "+", which stays "+" because decoded output is never
      // read again.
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

namespace {

// Calls visit(key, value) for each pair of `query` in order, both still percent-encoded (`value` is empty for a
// pair without "="), leaving out empty pairs and those that hold ";". Stops once visit returns true.
template <typename Visit>
void ForEachRawPair(std::string_view query, Visit visit) {
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    // The last pair has no "&", so the rest empties and the loop ends.
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
    size_t eq = pair.find('=');
    // "a" gives key "a" with an empty value; "a=b=c" gives key "a" and value "b=c".
    std::string_view value = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
    if (visit(pair.substr(0, eq), value)) return;
  }
}

}  // namespace

std::map<std::string, std::vector<std::string>> ParseQuery(std::string_view query) {
  std::map<std::string, std::vector<std::string>> values;
  ForEachRawPair(query, [&values](std::string_view raw_key, std::string_view raw_value) {
    std::string key, value;
    // A pair whose key or value fails to decode is dropped whole. "a%20b" and "a+b" decode to the
    // same key "a b".
    if (PercentDecode(raw_key, true, key) && PercentDecode(raw_value, true, value)) {
      values[key].push_back(std::move(value));
    }
    return false;
  });
  return values;
}

std::string QueryValue(std::string_view query, std::string_view key) {
  std::string decoded_key, value;
  bool found = false;
  ForEachRawPair(query, [&](std::string_view raw_key, std::string_view raw_value) {
    // Set for each pair, so it ends true only when a visit stops the walk. A matching key with a
    // bad value leaves it false, and later pairs are still tried.
    found = PercentDecode(raw_key, true, decoded_key) && decoded_key == key && PercentDecode(raw_value, true, value);
    return found;
  });
  // After a failed match, `value` may still hold a partial decode.
  if (!found) value.clear();
  return value;
}

std::string FirstQueryValue(const std::map<std::string, std::vector<std::string>>& query, const std::string& key) {
  auto it = query.find(key);
  // A key with an empty list counts as absent.
  return it == query.end() || it->second.empty() ? std::string() : it->second.front();
}

void CanonicalHeaderName(std::string_view name, std::string& out) {
  // Assigned first, so a name with a non-token byte comes back unchanged.
  out.assign(name);
  for (unsigned char c : name) {
    if (!IsTokenChar(c)) return;
  }
  bool upper = true;
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Letters start upper and go upper again after each "-": "content-TYPE" becomes
    // "Content-Type".
    upper = c == '-';
  }
}

std::string CanonicalHeaderName(std::string_view name) {
  std::string out;
  CanonicalHeaderName(name, out);
  return out;
}

bool FindCookie(const HttpRequest& request, std::string_view name, std::string& value) {
  for (const auto& header : request.headers) {
    // Every Cookie header is searched in order, and the header name matches in any case.
    if (!EqualsIgnoreCase(header.name, "cookie")) continue;
    std::string_view rest = header.value;
    while (!rest.empty()) {
      size_t semi = rest.find(';');
      std::string_view part = Trim(rest.substr(0, semi));
      rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
      size_t eq = part.find('=');
      // Pieces without "=" are skipped; the cookie name must match exactly after trimming.
      if (eq == std::string_view::npos || Trim(part.substr(0, eq)) != name) continue;
      std::string_view v = Trim(part.substr(eq + 1));
      // One pair of surrounding quotes is removed, so "\"ab\"" gives ab. A lone quote character is
      // kept.
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      value = std::string(v);
      return true;
    }
  }
  return false;
}

qvrequest::RequestDetails getRequestDetails(const HttpRequest& request) {
  // The fixed keys here, one per header at most, and the keys written later: the cookie and the exchange
  // account's five.
  constexpr size_t kFixedKeys = 7, kLaterKeys = 6;
  qvrequest::RequestDetails details;
  details.Reserve(kFixedKeys + request.headers.size() + kLaterKeys);
  details.Set(qvrequest::keys::kDspName, QueryValue(request.query, "dsp"));
  details.Set(qvrequest::keys::kKey, QueryValue(request.query, "secret_key"));
  details.Set(qvrequest::keys::kMethod, request.method);
  details.Set(qvrequest::keys::kUrl, request.target);
  details.Set(qvrequest::keys::kProto, request.proto);
  details.Set(qvrequest::keys::kHost, request.host);
  details.Set(qvrequest::keys::kRemoteAddr, request.remote_address);
  // Headers come last, so a header named like a fixed entry replaces it with its list of values (the fixed
  // entries are texts, which Append replaces by a list).
  std::string name;
  for (const auto& header : request.headers) {
    // Reuses the room in `name`. Headers that differ only in case, such as "x-foo" and "X-FOO",
    // both become "X-Foo" and share one entry.
    CanonicalHeaderName(header.name, name);
    details.Append(name, header.value);
  }
  return details;
}

}  // namespace server
