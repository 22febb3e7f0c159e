// Reader: a strict pull parser over one JSON text, the base of record decoding (decode.h).
//
// The reader reads values one by one at the caller's request; the caller decides what each value must be.
// Every value it passes over is fully syntax-checked, skipped ones included. Nesting is counted across objects
// and arrays, skipped ones included (the outermost object or array is at depth 1), and a container nested
// deeper than `max_depth` fails; skipping never recurses, so no input can exhaust the stack. Values are counted
// as they are met, skipped ones included (every member value and array element; Decode adds the outermost one),
// and the one past `max_values` fails before anything is made of it, so a small text that holds a great many
// tiny values costs no more than the limit allows. A JSON string (a member's key or a value, skipped and raw ones
// included) longer than `max_text_bytes` fails at its opening quote as soon as the byte past the limit is read,
// so its cost too stays within the limit. Its length is the bytes written between its quotes, escapes as
// written ("\n" is two bytes, "\u00e9" six): the check costs nothing on the way, and a text decoded within the
// limit is at most three times as long (an invalid UTF-8 byte becomes U+FFFD). A key the caller recognises in
// place (AcceptKey) is the model's own and not counted. Only the first value of the text is ever looked at: what
// follows it is not.
//
// All Read functions expect insignificant whitespace to be skipped already and return false on failure, after
// which result() tells what failed and where; the reader is then done. Texts decoded from JSON strings have
// their escapes undone; invalid UTF-8 bytes and unpaired surrogate escapes become U+FFFD.
//
// `text` must outlive the reader; keys handed to ReadObject's callback are valid only until the next key is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "json/status.h"

namespace qvjson {

inline constexpr int kDefaultMaxDepth = 64;
inline constexpr size_t kNoValueLimit = std::numeric_limits<size_t>::max();

inline constexpr size_t kNoTextLimit = std::numeric_limits<size_t>::max();

// What one read may take: the deepest nesting, the most values (containers and the outermost value included) and
// the longest JSON string. Texts from outside the process are read with value and text limits; the process's own
// (cache values, bytes already read under a limit) without them.
struct DecodeLimits {
  int max_depth = kDefaultMaxDepth;
  size_t max_values = kNoValueLimit;
  size_t max_text_bytes = kNoTextLimit;
};

class Reader {
 public:
  explicit Reader(std::string_view text, DecodeLimits limits = {})
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()), limits_(limits) {}
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  void SkipWhitespace() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  // The next byte, or '\0' at the end of the text.
  char Peek() const { return p_ < end_ ? *p_ : '\0'; }
  bool AtEnd() const { return p_ >= end_; }

  // Consumes the literal null (call it when Peek() is 'n').
  bool ReadNull();
  bool ReadBool(bool& out);
  // A JSON string into `out` (replacing what it held).
  bool ReadString(std::string& out);
  // A number in integer form (no fraction, no exponent) within [min, max].
  bool ReadInt(int64_t& out, int64_t min, int64_t max);
  // Any JSON number; one beyond the double range fails, one too small for it reads as zero.
  bool ReadDouble(double& out);
  // Passes over one value of any kind; `span`, when given, receives its exact bytes.
  bool SkipValue(std::string_view* span = nullptr);

  // Reads an object, calling on_member(std::string_view key) -> bool for each member with the reader at the
  // member's value; the callback must consume that value (or fail).
  template <typename OnMember>
  bool ReadObject(OnMember&& on_member);
  // Reads an object, calling on_member() -> bool for each member with the reader at the opening quote of its
  // key; the callback consumes the key and colon (ReadKey or AcceptKey) and then the value.
  template <typename OnMember>
  bool ReadMembers(OnMember&& on_member);
  // A member's key (escapes undone) and its colon.
  bool ReadKey(std::string_view& key);
  // Passes over a key the caller has recognised in Rest(): `quoted_size` bytes, quotes included, then the colon.
  bool AcceptKey(size_t quoted_size) {
    p_ += quoted_size;
    SkipWhitespace();
    if (Peek() != ':') return FailAt(DecodeStatus::kSyntax, p_);
    ++p_;
    SkipWhitespace();
    return true;
  }
  // The bytes not yet read.
  std::string_view Rest() const { return std::string_view(p_, static_cast<size_t>(end_ - p_)); }
  // Reads an array, calling on_element() -> bool with the reader at each element, which it must consume.
  template <typename OnElement>
  bool ReadArray(OnElement&& on_element);

  // Failing: the value at the current position does not fit what the caller expects (or is not JSON at all).
  bool FailMismatch();
  // Failing with `status` at the current position.
  bool Fail(DecodeStatus status) { return FailAt(status, p_); }
  // Counts one more value at the current position; false (failed) past the value limit.
  bool CountValue() {
    if (++values_ > limits_.max_values) return FailAt(DecodeStatus::kTooManyValues, p_);
    return true;
  }

  DecodeResult result() const { return result_; }
  size_t offset() const { return static_cast<size_t>(p_ - begin_); }

 private:
  bool FailAt(DecodeStatus status, const char* at);
  bool EnterContainer();
  bool ParseString(std::string& out);
  bool SkipString();
  const char* TextScanEnd() const;
  bool FailText(const char* q);
  bool ScanNumber(bool& integer_form);
  bool ExpectLiteral(std::string_view literal);

  const char* begin_;
  const char* p_;
  const char* end_;
  int depth_ = 0;
  size_t values_ = 0;
  DecodeLimits limits_;
  DecodeResult result_;
  std::string key_scratch_;  // keys that hold escapes or non-ASCII bytes, decoded
};

// The key of an input member equals a model key without regard to letter case (Unicode simple case folding,
// so the long s and the Kelvin sign match "s" and "k"). `model_key` is ASCII.
bool EqualFoldKey(std::string_view input_key, std::string_view model_key);

// Reads `text` as a whole JSON document holding one integer within [min, max], whitespace around it allowed;
// a null document leaves `out` as it was.
bool ReadIntDocument(std::string_view text, int64_t& out, int64_t min, int64_t max);

template <typename OnMember>
bool Reader::ReadObject(OnMember&& on_member) {
  return ReadMembers([&] {
    std::string_view key;
    return ReadKey(key) && on_member(key);
  });
}

template <typename OnMember>
bool Reader::ReadMembers(OnMember&& on_member) {
  if (Peek() != '{') return FailMismatch();
  if (!EnterContainer()) return false;
  SkipWhitespace();
  if (Peek() == '}') {
    ++p_;
    --depth_;
    return true;
  }
  while (true) {
    if (Peek() != '"') return FailAt(DecodeStatus::kSyntax, p_);
    if (!CountValue() || !on_member()) return false;
    SkipWhitespace();
    char c = Peek();
    if (c == ',') {
      ++p_;
      SkipWhitespace();
      continue;
    }
    if (c == '}') {
      ++p_;
      --depth_;
      return true;
    }
    return FailAt(DecodeStatus::kSyntax, p_);
  }
}

template <typename OnElement>
bool Reader::ReadArray(OnElement&& on_element) {
  if (Peek() != '[') return FailMismatch();
  if (!EnterContainer()) return false;
  SkipWhitespace();
  if (Peek() == ']') {
    ++p_;
    --depth_;
    return true;
  }
  while (true) {
    if (!CountValue() || !on_element()) return false;
    SkipWhitespace();
    char c = Peek();
    if (c == ',') {
      ++p_;
      SkipWhitespace();
      continue;
    }
    if (c == ']') {
      ++p_;
      --depth_;
      return true;
    }
    return FailAt(DecodeStatus::kSyntax, p_);
  }
}

}  // namespace qvjson
