// Timing lines: elapsed("Request") returns a function that, when called, logs "Request took 1.5ms"; a
// TimingScope writes the same line when it goes out of scope, on every way out.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qvlogger {

// A duration as a decimal number with its unit and no trailing fractional zeros: "0s", "850ns", "350.5µs",
// "1.5ms", "2.000321s", "1m2.5s", "1h0m0s".
std::string FormatDuration(std::chrono::nanoseconds duration);

// Starts a clock; the returned function writes "<what> took <duration>" to the process log. `file` and `line`
// name the caller in the log line.
std::function<void()> elapsed(std::string what, const char* file = __builtin_FILE(), int line = __builtin_LINE());

// Writes "<what> took <duration since `start`>" to the process log, naming `file` and `line`.
void LogElapsed(const char* file, int line, std::string_view what, std::chrono::steady_clock::time_point start);

// Logs "<what> took <duration>" for its own lifetime when destroyed. Holds its clock itself (no function object
// on the heap): one is made for every bid request.
class TimingScope {
 public:
  explicit TimingScope(std::string what, const char* file = __builtin_FILE(), int line = __builtin_LINE())
      : what_(std::move(what)), file_(file), line_(line), start_(std::chrono::steady_clock::now()) {}
  ~TimingScope() { LogElapsed(file_, line_, what_, start_); }
  TimingScope(const TimingScope&) = delete;
  TimingScope& operator=(const TimingScope&) = delete;

 private:
  std::string what_;
  const char* file_;
  int line_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace qvlogger
