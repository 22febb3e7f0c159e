#include "qvmarkup/escape.h"

#include <array>
#include <cstdint>
#include <optional>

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

// What an escape makes of the bytes at one place: nullopt keeps them, a text replaces them (an empty text drops
// them).
using Replacement = std::optional<std::string_view>;

// A replacement where an empty text means "keep".
Replacement OrKeep(std::string_view replacement) {
  return replacement.empty() ? Replacement() : Replacement(replacement);
}

// Appends `text`, with the bytes for which `escape(text, i, buffer, consumed)` gives a replacement replaced.
// `consumed` (1 unless the escape sets it) is how many bytes at i the answer is for. Runs of kept bytes are
// appended whole.
template <typename Escape>
void AppendEscaped(std::string& out, std::string_view text, Escape escape) {
  out.reserve(out.size() + text.size());
  size_t run_start = 0;
  std::array<char, 6> buffer{};
  for (size_t i = 0; i < text.size();) {
    size_t consumed = 1;
    Replacement replacement = escape(text, i, buffer, consumed);
    if (!replacement) {
      i += consumed;
      continue;
    }
    out.append(text.data() + run_start, i - run_start);
    out += *replacement;
    i += consumed;
    run_start = i;
  }
  out.append(text.data() + run_start, text.size() - run_start);
}

std::string_view ScriptSeparatorEscape(std::string_view text, size_t i, size_t& consumed) {
  if (!IsScriptLineSeparator(text, i)) return {};
  consumed = 3;
  return static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
}

// Keeps the character at text[i] when XML 1.0 allows it (all its bytes), else drops its first byte.
Replacement XmlCharEscape(std::string_view text, size_t i, size_t& consumed) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (c >= 0x20 && c < 0x80) return std::nullopt;
  if (c < 0x20) return c == '\t' || c == '\n' || c == '\r' ? Replacement() : Replacement("");
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + i;
  const size_t length = qvjson::utf8::SequenceLength(p, p + (text.size() - i));
  // U+FFFE and U+FFFF are EF BF BE and EF BF BF; surrogates are no well-formed UTF-8 already.
  if (length == 0 || (length == 3 && p[0] == 0xEF && p[1] == 0xBF && p[2] >= 0xBE)) return "";
  consumed = length;
  return std::nullopt;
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
    return OrKeep(MarkupEntity(static_cast<unsigned char>(t[i])));
  });
}

std::string_view XmlChars(std::string_view text, std::string& scratch) {
  auto escape = [](std::string_view t, size_t i, std::array<char, 6>&, size_t& consumed) {
    return XmlCharEscape(t, i, consumed);
  };
  size_t i = 0;
  while (i < text.size()) {
    size_t consumed = 1;
    if (XmlCharEscape(text, i, consumed)) break;
    i += consumed;
  }
  if (i == text.size()) return text;
  scratch.clear();
  AppendEscaped(scratch, text, escape);
  return scratch;
}

void AppendXmlText(std::string& out, std::string_view text) {
  // A dropped character cannot make an entity or a tag: every "&" and "<" is escaped anyway. So one pass.
  AppendEscaped(out, text, [](std::string_view t, size_t i, std::array<char, 6>&, size_t& consumed) {
    std::string_view entity = MarkupEntity(static_cast<unsigned char>(t[i]));
    if (!entity.empty()) return Replacement(entity);
    return XmlCharEscape(t, i, consumed);
  });
}

void AppendScriptString(std::string& out, std::string_view text) {
  AppendEscaped(out, text, [](std::string_view t, size_t i, std::array<char, 6>& buffer, size_t& consumed) {
    std::string_view separator = ScriptSeparatorEscape(t, i, consumed);
    if (!separator.empty()) return Replacement(separator);
    return OrKeep(ScriptEscape(static_cast<unsigned char>(t[i]), buffer));
  });
}

void AppendScriptMarkupText(std::string& out, std::string_view text) {
  // The entities hold no character that a script string would escape, so the markup escape comes first and
  // the script escape covers what remains (backslash, line breaks, control characters).
  AppendEscaped(out, text, [](std::string_view t, size_t i, std::array<char, 6>& buffer, size_t& consumed) {
    auto c = static_cast<unsigned char>(t[i]);
    std::string_view entity = MarkupEntity(c);
    if (!entity.empty()) return Replacement(entity);
    std::string_view separator = ScriptSeparatorEscape(t, i, consumed);
    if (!separator.empty()) return Replacement(separator);
    return OrKeep(ScriptEscape(c, buffer));
  });
}

}  // namespace qvmarkup
