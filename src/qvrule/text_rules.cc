/*
 * Implements the text rules with hand-rolled UTF-8 decoding and ICU's per-code-point case mapping.
 * Case mapping walks the text once through MapCodePoints, copying ASCII bytes directly and handing
 * every other decoded code point to ICU. Trimming steps over one white-space code point at a time
 * from either end. ValueList chains Cut, ToLower, Unquote and TrimSpace for each comma-separated
 * item.
 */
#include "qvrule/text_rules.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "json/utf8.h"

namespace qvrule {
namespace {

// Maps every code point of `text` through `map`; ASCII bytes take the fast path.
template <typename AsciiMap, typename CodePointMap>
std::string MapCodePoints(std::string_view text, AsciiMap ascii, CodePointMap map) {
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    if (*p < 0x80) {
      out += static_cast<char>(ascii(*p));
      ++p;
      continue;
    }
    const size_t length = qvjson::utf8::SequenceLength(p, end);
    // When no well-formed sequence starts here, one U+FFFD is written and decoding resumes at the
    // next byte, so a run of stray continuation bytes gives one replacement per byte.
    if (length == 0) {
      qvjson::utf8::Append(out, qvjson::utf8::kReplacement);
      ++p;
      continue;
    }
    // The lead byte keeps 7 minus length payload bits: for É (C3 89), 0xC3 & 0x1F = 0x03, then
    // (0x03 << 6) | 0x09 = 0xC9, which u_tolower maps to 0xE9.
    char32_t cp = p[0] & (0xFF >> (length + 1));
    for (size_t i = 1; i < length; ++i) cp = (cp << 6) | (p[i] & 0x3F);
    qvjson::utf8::Append(out, static_cast<char32_t>(map(static_cast<UChar32>(cp))));
    p += length;
  }
  return out;
}

bool IsWhiteSpace(char32_t cp) {
  switch (cp) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

// The white-space code point that ends at `end` (a back step of 1 to 3 bytes), or 0 bytes when there is none.
size_t TrailingSpaceLength(std::string_view text) {
  if (text.empty()) return 0;
  const auto c = static_cast<unsigned char>(text.back());
  if (c < 0x80) return IsWhiteSpace(c) ? 1 : 0;
  // Every non-ASCII white space is two or three bytes long.
  for (size_t length = 2; length <= 3 && length <= text.size(); ++length) {
    const auto* start = reinterpret_cast<const unsigned char*>(text.data() + text.size() - length);
    // The first suffix length whose bytes read as one sequence of exactly that length decides: for
    // U+3000 (E3 80 80) the two-byte suffix 80 80 does not read, so the three-byte one is decoded
    // and 3 returned.
    if (qvjson::utf8::SequenceLength(start, start + length) != length) continue;
    char32_t cp = start[0] & (0xFF >> (length + 1));
    for (size_t i = 1; i < length; ++i) cp = (cp << 6) | (start[i] & 0x3F);
    return IsWhiteSpace(cp) ? length : 0;
  }
  return 0;
}

size_t LeadingSpaceLength(std::string_view text) {
  if (text.empty()) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  if (*p < 0x80) return IsWhiteSpace(*p) ? 1 : 0;
  const size_t length = qvjson::utf8::SequenceLength(p, p + text.size());
  // A four-byte or malformed sequence returns 0, which ends TrimSpace's leading loop.
  if (length < 2 || length > 3) return 0;
  char32_t cp = p[0] & (0xFF >> (length + 1));
  for (size_t i = 1; i < length; ++i) cp = (cp << 6) | (p[i] & 0x3F);
  return IsWhiteSpace(cp) ? length : 0;
}

}  // namespace

std::string ToLower(std::string_view text) {
  return MapCodePoints(
      text, [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; },
      [](UChar32 cp) { return u_tolower(cp); });
}

std::string ToUpper(std::string_view text) {
  return MapCodePoints(
      text, [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; },
      [](UChar32 cp) { return u_toupper(cp); });
}

std::string_view TrimSpace(std::string_view text) {
  while (size_t n = LeadingSpaceLength(text)) text.remove_prefix(n);
  while (size_t n = TrailingSpaceLength(text)) text.remove_suffix(n);
  return text;
}

// Every apostrophe is removed, not just enclosing ones: o'neil becomes oneil.
std::string Unquote(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\'') out += c;
  }
  return out;
}

std::vector<std::string_view> Cut(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  while (true) {
    const size_t at = text.find(separator, start);
    if (at == std::string_view::npos) break;
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  // The piece after the last separator is always added, so an empty text gives one empty piece and
  // a,,b gives a, an empty piece and b.
  pieces.push_back(text.substr(start));
  return pieces;
}

std::vector<std::string> ValueList(std::string_view values) {
  std::vector<std::string> list;
  for (std::string_view item : Cut(values, ',')) {
    // Trimming comes after unquoting, so ' A ' lowers to ' a ', unquotes to " a " and trims to a.
    std::string unquoted = Unquote(ToLower(item));
    list.emplace_back(TrimSpace(unquoted));
  }
  return list;
}

bool InList(std::string_view text, const std::vector<std::string>& list) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace qvrule
