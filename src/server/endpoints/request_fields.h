// Reading the parts of an HTTP request that endpoints use: query values, cookies, header names, and the
// request-details map of bid and notice requests.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "qvrequest/request_details.h"
#include "server/http/http_types.h"

namespace server {

// Query values in order of appearance per key, with percent escapes and "+" undone. A pair whose escapes are
// malformed, or that holds ";", is skipped.
std::map<std::string, std::vector<std::string>> ParseQuery(std::string_view query);

// The first value of `key` in `query`, or empty: the same as FirstQueryValue(ParseQuery(query), key) without
// building the map.
std::string QueryValue(std::string_view query, std::string_view key);

// The first value of `key`, or empty.
std::string FirstQueryValue(const std::map<std::string, std::vector<std::string>>& query, const std::string& key);

// Percent-decodes `text` ("+" as a blank when `plus_is_space`). False on a malformed escape.
bool PercentDecode(std::string_view text, bool plus_is_space, std::string& out);

// "content-type" -> "Content-Type"; a name with characters outside the token set is kept as it is.
std::string CanonicalHeaderName(std::string_view name);
// The same into `out`, which keeps its room from one name to the next.
void CanonicalHeaderName(std::string_view name, std::string& out);

// The value of the first cookie named `name` over all Cookie headers; false when there is none.
bool FindCookie(const HttpRequest& request, std::string_view name, std::string& value);

// Every key of the request-details map but "cookie".
qvrequest::RequestDetails getRequestDetails(const HttpRequest& request);

}  // namespace server
