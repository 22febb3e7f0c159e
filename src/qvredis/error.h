// The error value that every Redis call returns.
#pragma once

#include <string>
#include <utility>

namespace qvredis {

// Empty on success. A missing key is its own kind, with the text "redis: nil", so that callers can tell it
// from a failure while logging both the same way. Texts come from hiredis, from the server's error reply or
// from this package (decoding, encoding); none of them holds a cached value.
class Error {
 public:
  Error() = default;
  explicit Error(std::string text) : kind_(Kind::kFailure), text_(std::move(text)) {}

  // What a read of a key that does not exist reports.
  static Error Nil() {
    Error error;
    error.kind_ = Kind::kNil;
    error.text_ = "redis: nil";
    return error;
  }

  explicit operator bool() const { return kind_ != Kind::kNone; }
  bool IsNil() const { return kind_ == Kind::kNil; }
  const std::string& text() const { return text_; }

 private:
  enum class Kind : unsigned char { kNone, kNil, kFailure };
  Kind kind_ = Kind::kNone;
  std::string text_;
};

// Text form in log lines: the error's text alone.
inline void AppendText(std::string& out, const Error& error) { out += error.text(); }

}  // namespace qvredis
