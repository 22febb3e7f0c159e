#include "qvmarkup/escape.h"

#include <array>
#include <cstdint>

#include "json/utf8.h"

namespace qvmarkup {
namespace {

constexpr char kHexUpper[] = "0123456789ABCDEF";
constexpr char kHexLower[] = "0123456789abcdef";

constexpr std::array<bool, 256> MakeUnreserved() {
  std::array<bool, 256> table{};
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) table[c] = true;
  for (int c = '0'; c <= '9'; ++c) table[c] = true;
  table['-'] = table['.'] = table['_'] = table['~'] = true;
  return table;
}
constexpr std::array<bool, 256> kUnreserved = MakeUnreserved();

std::string_view MarkupEntity(unsigned char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\'':
      return "&#39;";
    default:
      return {};
  }
}

// The escape of byte `c` inside a script string, written to `buffer` when it is computed; empty: kept as is.
std::string_view ScriptEscape(unsigned char c, std::array<char, 6>& buffer) {
  switch (c) {
    case '\\':
      return "\\\\";
    case '"':
      return "\\\"";
    case '\'':
      return "\\'";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    case '<':
      return "\\u003c";
    default:
      if (c >= 0x20) return {};
      buffer = {'\\', 'u', '0', '0', kHexLower[c >> 4], kHexLower[c & 0xf]};
      return {buffer.data(), buffer.size()};
  }
}

// U+2028 and U+2029 end a line inside a script literal in older engines: E2 80 A8 / E2 80 A9.
bool IsScriptLineSeparator(std::string_view text, size_t i) {
  return i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xE2 &&
         static_cast<unsigned char>(text[i + 1]) == 0x80 &&
         (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9);
}

// Appends `text`, with the bytes for which `escape` gives a replacement replaced. Runs of kept bytes are
// appended whole.
template <typename Escape>
void AppendEscaped(std::string& out, std::string_view text, Escape escape) {
  out.reserve(out.size() + text.size());
  size_t run_start = 0;
  std::array<char, 6> buffer{};
  for (size_t i = 0; i < text.size(); ++i) {
    size_t consumed = 1;
    std::string_view replacement = escape(text, i, buffer, consumed);
    if (replacement.empty()) continue;
    out.append(text.data() + run_start, i - run_start);
    out += replacement;
    i += consumed - 1;
    run_start = i + 1;
  }
  out.append(text.data() + run_start, text.size() - run_start);
}

std::string_view ScriptSeparatorEscape(std::string_view text, size_t i, size_t& consumed) {
  if (!IsScriptLineSeparator(text, i)) return {};
  consumed = 3;
  return static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
}

// The length of the character at text[i] when XML 1.0 allows it (1 to 4 bytes); 0 when it does not.
size_t XmlCharLength(std::string_view text, size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (c >= 0x20 && c < 0x80) return 1;
  if (c < 0x20) return c == '\t' || c == '\n' || c == '\r' ? 1 : 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + i;
  const size_t length = qvjson::utf8::SequenceLength(p, p + (text.size() - i));
  // U+FFFE and U+FFFF are EF BF BE and EF BF BF; surrogates are no well-formed UTF-8 already.
  if (length == 3 && p[0] == 0xEF && p[1] == 0xBF && p[2] >= 0xBE) return 0;
  return length;
}

}  // namespace

void AppendQueryValue(std::string& out, std::string_view value) {
  out.reserve(out.size() + value.size());
  for (char ch : value) {
    auto c = static_cast<unsigned char>(ch);
    if (kUnreserved[c]) {
      out += ch;
    } else {
      const char escaped[3] = {'%', kHexUpper[c >> 4], kHexUpper[c & 0xf]};
      out.append(escaped, 3);
    }
  }
}

void AppendMarkupText(std::string& out, std::string_view text) {
  AppendEscaped(out, text, [](std::string_view t, size_t i, std::array<char, 6>&, size_t&) {
    return MarkupEntity(static_cast<unsigned char>(t[i]));
  });
}

std::string_view XmlChars(std::string_view text, std::string& scratch) {
  size_t i = 0;
  size_t length = 0;
  while (i < text.size() && (length = XmlCharLength(text, i)) != 0) i += length;
  if (i == text.size()) return text;
  scratch.assign(text.data(), i);
  for (++i; i < text.size();) {
    length = XmlCharLength(text, i);
    if (length == 0) {
      ++i;
      continue;
    }
    scratch.append(text.data() + i, length);
    i += length;
  }
  return scratch;
}

void AppendXmlText(std::string& out, std::string_view text) {
  std::string scratch;
  AppendMarkupText(out, XmlChars(text, scratch));
}

void AppendScriptString(std::string& out, std::string_view text) {
  AppendEscaped(out, text, [](std::string_view t, size_t i, std::array<char, 6>& buffer, size_t& consumed) {
    std::string_view separator = ScriptSeparatorEscape(t, i, consumed);
    if (!separator.empty()) return separator;
    return ScriptEscape(static_cast<unsigned char>(t[i]), buffer);
  });
}

void AppendScriptMarkupText(std::string& out, std::string_view text) {
  // The entities hold no character that a script string would escape, so the markup escape comes first and
  // the script escape covers what remains (backslash, line breaks, control characters).
  AppendEscaped(out, text, [](std::string_view t, size_t i, std::array<char, 6>& buffer, size_t& consumed) {
    auto c = static_cast<unsigned char>(t[i]);
    std::string_view entity = MarkupEntity(c);
    if (!entity.empty()) return entity;
    std::string_view separator = ScriptSeparatorEscape(t, i, consumed);
    if (!separator.empty()) return separator;
    return ScriptEscape(c, buffer);
  });
}

}  // namespace qvmarkup
