/*
 * Implements the reader's parsing of strings, numbers, literals and skipped values, with two
 * whole-text helpers. Every failure goes through FailAt, which keeps only the first status and its
 * offset, so failures reported while callers unwind do not overwrite it. ParseString, SkipString
 * and ReadKey bound their scan with TextScanEnd and act only where scan::ReaderStop halts.
 * SkipValue walks nested values in a loop, keeping a ContainerStack of open containers instead of
 * recursing. ReadInt and ReadDouble share ScanNumber for syntax, then convert the scanned bytes
 * themselves.
 */
#include "json/reader.h"

#include <charconv>
#include <cstring>
#include <system_error>
#include <vector>

#include "json/scan.h"
#include "json/utf8.h"

namespace qvjson {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hex digits at p as a number, or -1.
long Hex4(const char* p) {
  long value = 0;
  // Reads exactly four bytes, so callers first check that they lie within the text; "00e9" gives
  // 233 and "00g9" gives -1.
  for (int i = 0; i < 4; ++i) {
    int digit = HexValue(p[i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// One bit per open container of a skipped value (1: object, 0: array). The first 256 levels need no allocation.
class ContainerStack {
 public:
  // Bit size_ % 64 of word size_ / 64: the 70th open container (size_ 69) is bit 5 of word 1.
  void Push(bool object) {
    uint64_t& word = Word(size_ / 64);
    uint64_t bit = uint64_t{1} << (size_ % 64);
    word = object ? (word | bit) : (word & ~bit);
    ++size_;
  }
  // Stale bits above size_ are overwritten by the next Push, so none need clearing.
  void Pop() { --size_; }
  // Needs at least one pushed container; SkipValue calls it only while level > 0.
  bool TopIsObject() {
    size_t top = size_ - 1;
    return (Word(top / 64) >> (top % 64)) & 1;
  }

 private:
  uint64_t& Word(size_t index) {
    if (index < kInlineWords) return inline_[index];
    // Words past the four inline ones (256 levels) are added on demand, zero-filled by resize.
    if (more_.size() <= index - kInlineWords) more_.resize(index - kInlineWords + 1);
    return more_[index - kInlineWords];
  }
  static constexpr size_t kInlineWords = 4;
  uint64_t inline_[kInlineWords] = {};
  std::vector<uint64_t> more_;
  size_t size_ = 0;
};

// For a validated number token beyond the double range: true when it is too large, false when it is too
// small (and so reads as zero). Compares the decimal exponent of its first significant digit with zero.
bool TooLarge(const char* p, const char* end) {
  // Works on a token ScanNumber accepted. "1e400" gives magnitude 1 and exponent 400, sum 401: too
  // large. "0.001e-400" counts two leading fraction zeros, magnitude -2, sum -402: too small.
  if (*p == '-') ++p;
  long long integer_digits = 0;
  long long leading_fraction_zeros = 0;
  bool significant = false;
  for (; p < end && IsDigit(*p); ++p) {
    if (*p != '0') significant = true;
    if (significant) ++integer_digits;
  }
  if (p < end && *p == '.') {
    for (++p; p < end && IsDigit(*p); ++p) {
      if (*p != '0') significant = true;
      if (!significant) ++leading_fraction_zeros;
    }
  }
  long long magnitude = integer_digits > 0 ? integer_digits : -leading_fraction_zeros;
  long long exponent = 0;
  // The token is validated, so anything left is an exponent with at least one digit.
  if (p < end) {  // at 'e' or 'E'
    ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    for (; p < end; ++p) {
      // Growth stops past a billion so a long run of exponent digits cannot overflow long long.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (*p - '0');
    }
    if (negative) exponent = -exponent;
  }
  return magnitude + exponent > 0;
}

}  // namespace

bool Reader::FailAt(DecodeStatus status, const char* at) {
  // The first failure wins; the reader is done after it.
  if (result_.status == DecodeStatus::kOk) {
    result_.status = status;
    result_.offset = static_cast<size_t>(at - begin_);
  }
  return false;
}

bool Reader::FailMismatch() {
  char c = Peek();
  // A byte that can start a JSON value means a well-formed value of the wrong kind; anything else,
  // '\0' at the end included, is a syntax error.
  bool value_start = c == '"' || c == '{' || c == '[' || c == 't' || c == 'f' || c == 'n' || c == '-' || IsDigit(c);
  return FailAt(value_start ? DecodeStatus::kTypeMismatch : DecodeStatus::kSyntax, p_);
}

bool Reader::EnterContainer() {
  // Depth rises before the check; ReadMembers and ReadArray lower it again when the container
  // closes.
  if (++depth_ > limits_.max_depth) return FailAt(DecodeStatus::kTooDeep, p_);
  ++p_;
  return true;
}

bool Reader::ExpectLiteral(std::string_view literal) {
  // The length test comes first so memcmp never reads past the end.
  if (static_cast<size_t>(end_ - p_) < literal.size() || std::memcmp(p_, literal.data(), literal.size()) != 0) {
    return FailAt(DecodeStatus::kSyntax, p_);
  }
  p_ += literal.size();
  return true;
}

bool Reader::ReadNull() { return ExpectLiteral("null"); }

bool Reader::ReadBool(bool& out) {
  char c = Peek();
  if (c == 't') {
    if (!ExpectLiteral("true")) return false;
    out = true;
    return true;
  }
  if (c == 'f') {
    if (!ExpectLiteral("false")) return false;
    out = false;
    return true;
  }
  return FailMismatch();
}

bool Reader::ReadString(std::string& out) {
  if (Peek() != '"') return FailMismatch();
  return ParseString(out);
}

// Where the scan of the string opening at p_ stops: just past its closing quote were it as long as the limit
// allows, or the end of the input. A scan reaching it found no closing quote within the limit.
const char* Reader::TextScanEnd() const {
  // Needs p_ at the opening quote. With a limit of 10 and 99 bytes after it, stop is p_ + 12, so a
  // 10-byte string's closing quote at p_ + 11 is still found.
  const size_t room = static_cast<size_t>(end_ - p_) - 1;
  return room > limits_.max_text_bytes ? p_ + 2 + limits_.max_text_bytes : end_;
}

// The string opening at p_, scanned up to q (at or past its scan end), has no closing quote there.
bool Reader::FailText(const char* q) {
  // Stopping before the end means the limit was reached, reported at the opening quote; reaching
  // the end means the string is unterminated.
  if (q < end_) return FailAt(DecodeStatus::kTextTooLong, p_);
  return FailAt(DecodeStatus::kSyntax, end_);
}

bool Reader::ParseString(std::string& out) {
  const char* const stop = TextScanEnd();
  const char* q = scan::ReaderStop(p_ + 1, stop);
  // A string with nothing to undo is copied in one step.
  if (q < stop && *q == '"') {
    out.assign(p_ + 1, q);
    p_ = q + 1;
    return true;
  }
  // A string over the limit fails before anything is written to `out`.
  if (q >= stop) return FailText(q);  // nothing of a text over the limit is kept
  out.assign(p_ + 1, q);
  // Bytes from run up to q are appended in bulk when an escape, the closing quote or an invalid
  // byte is met.
  const char* run = q;  // start of the bytes not yet appended
  while (true) {
    if (q >= stop) return FailText(q);
    unsigned char c = static_cast<unsigned char>(*q);
    if (c == '"') {
      out.append(run, q);
      p_ = q + 1;
      return true;
    }
    if (c == '\\') {
      out.append(run, q);
      // A backslash as the last byte of the text.
      if (end_ - q < 2) return FailAt(DecodeStatus::kSyntax, q);
      char e = q[1];
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          long cp = end_ - q >= 6 ? Hex4(q + 2) : -1;
          if (cp < 0) return FailAt(DecodeStatus::kSyntax, q);
          // With the two added below, q moves past the whole six-byte escape.
          q += 4;  // the two bytes of "\u" are passed below
          if (cp >= 0xD800 && cp <= 0xDFFF) {
            // Only a high surrogate directly followed by an escaped low one makes a character.
            long low = -1;
            if (cp < 0xDC00 && end_ - (q + 2) >= 6 && q[2] == '\\' && q[3] == 'u') low = Hex4(q + 4);
            if (low >= 0xDC00 && low <= 0xDFFF) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
              q += 6;
            } else {
              // A lone low surrogate, or a high one not followed by an escaped low one, becomes
              // U+FFFD; a following escape is then decoded on its own.
              cp = utf8::kReplacement;
            }
          }
          utf8::Append(out, static_cast<char32_t>(cp));
          break;
        }
        default:
          return FailAt(DecodeStatus::kSyntax, q);
      }
      q += 2;
      run = q;
    } else if (c < 0x20) {
      return FailAt(DecodeStatus::kSyntax, q);
    } else {
      // A valid sequence stays in the pending run; an invalid lead byte alone becomes U+FFFD and
      // is passed.
      size_t n =
          utf8::SequenceLength(reinterpret_cast<const unsigned char*>(q), reinterpret_cast<const unsigned char*>(end_));
      if (n != 0) {
        q += n;
      } else {
        out.append(run, q);
        utf8::Append(out, utf8::kReplacement);
        run = ++q;
      }
    }
    q = scan::ReaderStop(q, stop);
  }
}

bool Reader::SkipString() {
  const char* const stop = TextScanEnd();
  const char* q = p_ + 1;
  while (true) {
    q = scan::ReaderStop(q, stop);
    if (q >= stop) return FailText(q);
    unsigned char c = static_cast<unsigned char>(*q);
    if (c == '"') {
      p_ = q + 1;
      return true;
    }
    if (c == '\\') {
      if (end_ - q < 2) return FailAt(DecodeStatus::kSyntax, q);
      char e = q[1];
      if (e == 'u') {
        if (end_ - q < 6 || Hex4(q + 2) < 0) return FailAt(DecodeStatus::kSyntax, q);
        q += 6;
      } else if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
        q += 2;
      } else {
        return FailAt(DecodeStatus::kSyntax, q);
      }
    } else if (c < 0x20) {
      return FailAt(DecodeStatus::kSyntax, q);
    } else {
      ++q;  // non-ASCII bytes pass unchecked here; decoding a text checks them
    }
  }
}

// A key with nothing to undo is a view into the text; any other is decoded into key_scratch_,
// replaced by the next such key.
bool Reader::ReadKey(std::string_view& key) {
  if (Peek() != '"') return FailAt(DecodeStatus::kSyntax, p_);
  const char* const stop = TextScanEnd();
  const char* q = scan::ReaderStop(p_ + 1, stop);
  if (q < stop && *q == '"') {
    key = std::string_view(p_ + 1, static_cast<size_t>(q - p_ - 1));
    p_ = q + 1;
  } else {
    if (!ParseString(key_scratch_)) return false;
    key = key_scratch_;
  }
  SkipWhitespace();
  if (Peek() != ':') return FailAt(DecodeStatus::kSyntax, p_);
  ++p_;
  SkipWhitespace();
  return true;
}

// "01" scans as "0" and stops at '1', which the enclosing container then rejects. p_ moves only on
// success.
bool Reader::ScanNumber(bool& integer_form) {
  const char* p = p_;
  if (p < end_ && *p == '-') ++p;
  if (p >= end_) return FailAt(DecodeStatus::kSyntax, p);
  if (*p == '0') {
    ++p;
  } else if (*p >= '1' && *p <= '9') {
    while (++p < end_ && IsDigit(*p)) {
    }
  } else {
    return FailAt(DecodeStatus::kSyntax, p);
  }
  integer_form = true;
  if (p < end_ && *p == '.') {
    ++p;
    if (p >= end_ || !IsDigit(*p)) return FailAt(DecodeStatus::kSyntax, p);
    while (++p < end_ && IsDigit(*p)) {
    }
    integer_form = false;
  }
  if (p < end_ && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < end_ && (*p == '+' || *p == '-')) ++p;
    if (p >= end_ || !IsDigit(*p)) return FailAt(DecodeStatus::kSyntax, p);
    while (++p < end_ && IsDigit(*p)) {
    }
    integer_form = false;
  }
  p_ = p;
  return true;
}

bool Reader::ReadInt(int64_t& out, int64_t min, int64_t max) {
  char c = Peek();
  if (c != '-' && !IsDigit(c)) return FailMismatch();
  const char* start = p_;
  bool integer_form = false;
  if (!ScanNumber(integer_form)) return false;
  // "1.0" and "1e2" are numbers but not in integer form, so they are a type mismatch.
  if (!integer_form) return FailAt(DecodeStatus::kTypeMismatch, start);
  bool negative = *start == '-';
  uint64_t magnitude = 0;
  for (const char* p = start + (negative ? 1 : 0); p < p_; ++p) {
    // The magnitude is built unsigned so that 9223372036854775808 can be held for INT64_MIN; any
    // longer digit run overflows and fails.
    if (__builtin_mul_overflow(magnitude, uint64_t{10}, &magnitude) ||
        __builtin_add_overflow(magnitude, static_cast<uint64_t>(*p - '0'), &magnitude)) {
      return FailAt(DecodeStatus::kTypeMismatch, start);
    }
  }
  int64_t value;
  if (negative) {
    if (magnitude > uint64_t{1} << 63) return FailAt(DecodeStatus::kTypeMismatch, start);
    // Unsigned negation wraps: a magnitude of 2^63 gives the bit pattern of INT64_MIN.
    value = static_cast<int64_t>(0 - magnitude);
  } else {
    if (magnitude > static_cast<uint64_t>(INT64_MAX)) return FailAt(DecodeStatus::kTypeMismatch, start);
    value = static_cast<int64_t>(magnitude);
  }
  // A value outside the caller's range, e.g. 300 for a member read with [0, 255], is a type
  // mismatch at its first byte.
  if (value < min || value > max) return FailAt(DecodeStatus::kTypeMismatch, start);
  out = value;
  return true;
}

bool Reader::ReadDouble(double& out) {
  char c = Peek();
  if (c != '-' && !IsDigit(c)) return FailMismatch();
  const char* start = p_;
  bool integer_form = false;
  if (!ScanNumber(integer_form)) return false;
  double value = 0;
  auto [ptr, ec] = std::from_chars(start, p_, value);
  // from_chars reports range errors for both overflow and underflow; TooLarge tells which, and
  // underflow keeps the sign as a signed zero.
  if (ec == std::errc::result_out_of_range) {
    if (TooLarge(start, p_)) return FailAt(DecodeStatus::kTypeMismatch, start);
    value = *start == '-' ? -0.0 : 0.0;
  } else if (ec != std::errc() || ptr != p_) {
    return FailAt(DecodeStatus::kSyntax, start);
  }
  out = value;
  return true;
}

// The value itself is not counted here (its container's reader counts it); each element met inside
// is, and nesting adds to the reader's current depth.
bool Reader::SkipValue(std::string_view* span) {
  const char* start = p_;
  ContainerStack stack;
  int level = 0;
  auto skip_member_name = [&] {
    if (Peek() != '"') return FailAt(DecodeStatus::kSyntax, p_);
    if (!SkipString()) return false;
    SkipWhitespace();
    if (Peek() != ':') return FailAt(DecodeStatus::kSyntax, p_);
    ++p_;
    SkipWhitespace();
    return true;
  };
  while (true) {
    // At the start of a value.
    char c = Peek();
    if (c == '{' || c == '[') {
      if (depth_ + level + 1 > limits_.max_depth) return FailAt(DecodeStatus::kTooDeep, p_);
      bool object = c == '{';
      ++p_;
      SkipWhitespace();
      // An empty container closes at once without a push or a count.
      if (Peek() != (object ? '}' : ']')) {
        stack.Push(object);
        ++level;
        if (!CountValue() || (object && !skip_member_name())) return false;
        continue;
      }
      ++p_;
    } else if (c == '"') {
      if (!SkipString()) return false;
    } else if (c == 't') {
      if (!ExpectLiteral("true")) return false;
    } else if (c == 'f') {
      if (!ExpectLiteral("false")) return false;
    } else if (c == 'n') {
      if (!ExpectLiteral("null")) return false;
    } else if (c == '-' || IsDigit(c)) {
      bool integer_form = false;
      if (!ScanNumber(integer_form)) return false;
    } else {
      return FailAt(DecodeStatus::kSyntax, p_);
    }
    // After a complete value: close finished containers, or move on to the next element.
    while (true) {
      if (level == 0) {
        // The span ends at the value's last byte, without trailing whitespace.
        if (span != nullptr) *span = std::string_view(start, static_cast<size_t>(p_ - start));
        return true;
      }
      SkipWhitespace();
      bool object = stack.TopIsObject();
      char d = Peek();
      if (d == ',') {
        ++p_;
        SkipWhitespace();
        if (!CountValue() || (object && !skip_member_name())) return false;
        break;
      }
      if (d != (object ? '}' : ']')) return FailAt(DecodeStatus::kSyntax, p_);
      ++p_;
      stack.Pop();
      --level;
    }
  }
}

// "WSEAT" equals "wseat"; the two-byte long s may stand for 's' and the three-byte Kelvin sign for
// 'k'. Any other non-ASCII byte fails, and every input byte must be used.
bool EqualFoldKey(std::string_view input_key, std::string_view model_key) {
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; };
  const auto* p = reinterpret_cast<const unsigned char*>(input_key.data());
  const auto* end = p + input_key.size();
  for (char m : model_key) {
    if (p >= end) return false;
    unsigned char want = lower(static_cast<unsigned char>(m));
    if (*p < 0x80) {
      if (lower(*p) != want) return false;
      ++p;
    } else if (want == 's' && end - p >= 2 && p[0] == 0xC5 && p[1] == 0xBF) {  // U+017F long s
      p += 2;
    } else if (want == 'k' && end - p >= 3 && p[0] == 0xE2 && p[1] == 0x84 && p[2] == 0xAA) {  // U+212A Kelvin
      p += 3;
    } else {
      return false;
    }
  }
  return p == end;
}

// Read with default limits; bytes other than whitespace after the integer make it fail.
bool ReadIntDocument(std::string_view text, int64_t& out, int64_t min, int64_t max) {
  Reader reader(text);
  reader.SkipWhitespace();
  if (reader.Peek() == 'n') {
    if (!reader.ReadNull()) return false;
  } else if (!reader.ReadInt(out, min, max)) {
    return false;
  }
  reader.SkipWhitespace();
  return reader.AtEnd();
}

}  // namespace qvjson
