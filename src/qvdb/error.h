// The error value that every database call returns beside its result.
#pragma once

#include <string>

namespace qvdb {

// Empty on success. A failure carries its text, as the server or the client library worded it or as this
// package words its own ("no rows", conversion failures), and the server's or client library's error number
// (0 for this package's own). The text never holds a password: neither the server nor the client library put
// one in their messages.
class Error {
 public:
  Error() = default;
  Error(unsigned code, std::string text) : kind_(Kind::kFailure), code_(code), text_(std::move(text)) {}

  // What a single-row read reports when the query returned no row.
  static Error NoRows();

  explicit operator bool() const { return kind_ != Kind::kNone; }
  bool IsNoRows() const { return kind_ == Kind::kNoRows; }
  unsigned code() const { return code_; }
  const std::string& text() const { return text_; }

 private:
  enum class Kind : unsigned char { kNone, kNoRows, kFailure };
  Kind kind_ = Kind::kNone;
  unsigned code_ = 0;
  std::string text_;
};

// Text form in log lines: the error's text alone.
inline void AppendText(std::string& out, const Error& error) { out += error.text(); }

}  // namespace qvdb
