// Timing lines: elapsed("Request") returns a function that, when called, logs "Request took 1.5ms".
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace server {

// A duration as a decimal number with its unit and no trailing fractional zeros: "0s", "850ns", "350.5µs",
// "1.5ms", "2.000321s", "1m2.5s", "1h0m0s".
std::string FormatDuration(std::chrono::nanoseconds duration);

// Starts a clock; the returned function writes "<what> took <duration>" to the process log. `file` and `line`
// name the caller in the log line.
std::function<void()> elapsed(std::string what, const char* file = __builtin_FILE(), int line = __builtin_LINE());

}  // namespace server
