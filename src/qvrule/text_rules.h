// The text rules that limitation values and request texts go through before they are compared: case mapping,
// trimming, unquoting and value lists.
//
// Case mapping is Unicode simple case mapping, one code point to one code point, so "İSTANBUL" and "ÉCOLE" lower
// as a Unicode-aware reader expects and a text's length in code points never changes; white space is Unicode
// White_Space. Bytes that are not well-formed UTF-8 become U+FFFD when a text is case-mapped, as the request
// decoder does for request texts. Nothing here depends on the process locale.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qvrule {

std::string ToLower(std::string_view text);
std::string ToUpper(std::string_view text);

// `text` without Unicode white space at either end.
std::string_view TrimSpace(std::string_view text);

// `text` without any "'".
std::string Unquote(std::string_view text);

// `text` cut at every `separator`; n separators give n + 1 pieces, empty ones included.
std::vector<std::string_view> Cut(std::string_view text, char separator);

// A value list: `values` cut at every ","; each item lower-cased, unquoted and trimmed, in that order. Empty
// items stay in the list.
std::vector<std::string> ValueList(std::string_view values);

// Whether `text` equals some item of `list` exactly.
bool InList(std::string_view text, const std::vector<std::string>& list);

}  // namespace qvrule
