#include "json/writer.h"

#include <charconv>
#include <climits>
#include <cmath>

#include "json/reader.h"
#include "json/scan.h"
#include "json/utf8.h"

namespace qvjson {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendControlEscape(std::string& out, unsigned char c) {
  switch (c) {
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default: {
      char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(escape, sizeof escape);
    }
  }
}

// Handles the byte at *p that scan::WriterStop stopped at, other than '"', '\\' and control characters, and
// advances p past what it consumed.
void AppendSpecial(std::string& out, const char*& p, const char* end) {
  unsigned char c = static_cast<unsigned char>(*p);
  if (c == '<') {
    out += "\\u003c";
    ++p;
    return;
  }
  if (c == '>') {
    out += "\\u003e";
    ++p;
    return;
  }
  if (c == '&') {
    out += "\\u0026";
    ++p;
    return;
  }
  // Non-ASCII.
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  size_t n = utf8::SequenceLength(u, reinterpret_cast<const unsigned char*>(end));
  if (n == 0) {
    out += "\\ufffd";
    ++p;
  } else if (n == 3 && u[0] == 0xE2 && u[1] == 0x80 && (u[2] == 0xA8 || u[2] == 0xA9)) {
    out += u[2] == 0xA8 ? "\\u2028" : "\\u2029";
    p += 3;
  } else {
    out.append(p, n);
    p += n;
  }
}

// The contents of a raw string from just after its opening quote, through its closing quote. The bytes were
// validated, so every escape is complete and the string is closed.
const char* AppendRawString(std::string& out, const char* p, const char* end) {
  while (true) {
    const char* q = scan::WriterStop(p, end);
    out.append(p, q);
    p = q;
    char c = *p;
    if (c == '"') {
      out += '"';
      return p + 1;
    }
    if (c == '\\') {
      size_t n = p[1] == 'u' ? 6 : 2;
      out.append(p, n);
      p += n;
    } else {
      AppendSpecial(out, p, end);
    }
  }
}

}  // namespace

void AppendQuoted(std::string& out, std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  out += '"';
  while (p < end) {
    const char* q = scan::WriterStop(p, end);
    out.append(p, q);
    p = q;
    if (p == end) break;
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++p;
    } else if (c < 0x20) {
      AppendControlEscape(out, c);
      ++p;
    } else {
      AppendSpecial(out, p, end);
    }
  }
  out += '"';
}

void AppendDouble(std::string& out, double value) {
  // The shortest digits come from the scientific form ("d.ddde+XX"); the plain layout is made from them, so
  // large integers keep their shortest digits followed by zeros rather than their exact binary value.
  char sci[32];
  auto [end, ec] = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
  (void)ec;
  double magnitude = std::fabs(value);
  if (magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21)) {
    size_t n = static_cast<size_t>(end - sci);
    // A negative exponent loses its leading zero: e-07 becomes e-7, e-10 stays.
    if (n >= 4 && sci[n - 4] == 'e' && sci[n - 3] == '-' && sci[n - 2] == '0') {
      sci[n - 2] = sci[n - 1];
      --n;
    }
    out.append(sci, n);
    return;
  }
  const char* p = sci;
  if (*p == '-') out += *p++;
  char digits[24];
  size_t count = 0;
  for (; *p != 'e'; ++p) {
    if (*p != '.') digits[count++] = *p;
  }
  int exponent = 0;
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);
  if (exponent < 0) {
    out += "0.";
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out.append(digits, count);
  } else if (static_cast<size_t>(exponent) + 1 >= count) {
    out.append(digits, count);
    out.append(static_cast<size_t>(exponent) + 1 - count, '0');
  } else {
    out.append(digits, static_cast<size_t>(exponent) + 1);
    out += '.';
    out.append(digits + exponent + 1, count - static_cast<size_t>(exponent) - 1);
  }
}

void Writer::Key(std::string_view key) {
  Separate();
  AppendQuoted(out_, key);
  out_ += ':';
  need_comma_ = false;
}

void Writer::String(std::string_view text) {
  Separate();
  AppendQuoted(out_, text);
  need_comma_ = true;
}

void Writer::Int(int64_t value) {
  Separate();
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;
  out_.append(buffer, end);
  need_comma_ = true;
}

void Writer::Double(double value) {
  if (!std::isfinite(value)) {
    Fail(EncodeStatus::kNonFinite);
    return;
  }
  Separate();
  AppendDouble(out_, value);
  need_comma_ = true;
}

void Writer::Bool(bool value) {
  Separate();
  out_ += value ? "true" : "false";
  need_comma_ = true;
}

void Writer::Null() {
  Separate();
  out_ += "null";
  need_comma_ = true;
}

void Writer::Raw(std::string_view json) {
  Reader check(json, {.max_depth = INT_MAX});
  check.SkipWhitespace();
  std::string_view value;
  if (!check.SkipValue(&value)) {
    Fail(EncodeStatus::kInvalidRaw);
    return;
  }
  check.SkipWhitespace();
  if (!check.AtEnd()) {
    Fail(EncodeStatus::kInvalidRaw);
    return;
  }
  Separate();
  const char* p = value.data();
  const char* end = p + value.size();
  while (p < end) {
    char c = *p++;
    if (c == '"') {
      out_ += '"';
      p = AppendRawString(out_, p, end);
    } else if (c != ' ' && c != '\n' && c != '\r' && c != '\t') {
      out_ += c;
    }
  }
  need_comma_ = true;
}

}  // namespace qvjson
