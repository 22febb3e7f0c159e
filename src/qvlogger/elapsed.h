// Timing lines: elapsed("Request") returns a function that, when called, logs "Request took 1.5ms"; a
// TimingScope writes the same line when it goes out of scope, on every way out.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace qvlogger {

// A duration as a decimal number with its unit and no trailing fractional zeros: "0s", "850ns", "350.5µs",
// "1.5ms", "2.000321s", "1m2.5s", "1h0m0s".
std::string FormatDuration(std::chrono::nanoseconds duration);

// Starts a clock; the returned function writes "<what> took <duration>" to the process log. `file` and `line`
// name the caller in the log line.
std::function<void()> elapsed(std::string what, const char* file = __builtin_FILE(), int line = __builtin_LINE());

// Logs "<what> took <duration>" for its own lifetime when destroyed.
class TimingScope {
 public:
  explicit TimingScope(std::string what, const char* file = __builtin_FILE(), int line = __builtin_LINE())
      : done_(elapsed(std::move(what), file, line)) {}
  ~TimingScope() { done_(); }
  TimingScope(const TimingScope&) = delete;
  TimingScope& operator=(const TimingScope&) = delete;

 private:
  std::function<void()> done_;
};

}  // namespace qvlogger
