// The error value of the MongoDB calls.
#pragma once

#include <string>
#include <utility>

namespace qvmongo {

// Empty on success, else the driver's text (or this package's own). Driver texts name the server's address at
// most, never the password: the password reaches the driver through its own setter, never inside a URI text.
class Error {
 public:
  Error() = default;
  explicit Error(std::string text) : failed_(true), text_(std::move(text)) {}

  explicit operator bool() const { return failed_; }
  const std::string& text() const { return text_; }

 private:
  bool failed_ = false;
  std::string text_;
};

// Text form in log lines: the error's text alone.
inline void AppendText(std::string& out, const Error& error) { out += error.text(); }

}  // namespace qvmongo
