// Writer: appends compact JSON to a string, with the system's output rules.
//
// - Strings: '"' and '\' escaped; \n, \r and \t as short escapes; other control characters as \u00xx
//   (lower-case hex); '<', '>', '&', U+2028 and U+2029 as \u003c, \u003e, \u0026, \u2028, \u2029; bytes that are
//   not well-formed UTF-8 as \ufffd.
// - Numbers: integers in decimal; floating-point values in their shortest form that reads back as the same
//   value, plain for 1e-6 <= |x| < 1e21 (and zero, "-0" for negative zero), else with an exponent written like
//   "1e+21" or "1.5e-7". NaN and infinities have no JSON form: writing one fails the encode.
// - Raw JSON: one JSON value, written compacted (insignificant whitespace removed) with the string rules above
//   applied inside its strings; its own escapes stay as they are. Bytes that are not one JSON value fail the
//   encode.
// Commas are placed by the writer. No trailing line feed is written. After a failure the writer keeps its first
// failure in status() and the caller drops what was written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "json/status.h"

namespace qvjson {

class Writer {
 public:
  // `out` must outlive the writer; output is appended to it.
  explicit Writer(std::string& out) : out_(out) {}
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  void BeginObject() {
    Separate();
    out_ += '{';
    need_comma_ = false;
  }
  void EndObject() {
    out_ += '}';
    need_comma_ = true;
  }
  void BeginArray() {
    Separate();
    out_ += '[';
    need_comma_ = false;
  }
  void EndArray() {
    out_ += ']';
    need_comma_ = true;
  }
  // A member name; the member's value is written next.
  void Key(std::string_view key);
  // A member name that needs no escaping (record keys, checked when the record is declared).
  void PlainKey(std::string_view key) {
    Separate();
    out_ += '"';
    out_ += key;
    out_ += "\":";
    need_comma_ = false;
  }

  void String(std::string_view text);
  void Int(int64_t value);
  void Double(double value);
  void Bool(bool value);
  void Null();
  void Raw(std::string_view json);

  bool ok() const { return status_ == EncodeStatus::kOk; }
  EncodeStatus status() const { return status_; }

 private:
  void Separate() {
    if (need_comma_) out_ += ',';
  }
  void Fail(EncodeStatus status) {
    if (status_ == EncodeStatus::kOk) status_ = status;
  }

  std::string& out_;
  bool need_comma_ = false;
  EncodeStatus status_ = EncodeStatus::kOk;
};

// Appends `text` as a quoted JSON string by the rules above.
void AppendQuoted(std::string& out, std::string_view text);

// Appends the shortest round-trip form of a finite `value` by the rules above.
void AppendDouble(std::string& out, double value);

}  // namespace qvjson
