/*
 * Turns nanosecond durations into short text with a unit and logs "<what> took <duration>" lines;
 * elapsed reads the clock now and leaves the logging to the function it returns.
 */
#include "qvlogger/elapsed.h"

#include "qvlogger/log.h"

namespace qvlogger {
namespace {

// Appends `value` / 10^digits as a decimal with up to `digits` fractional digits, trailing zeros removed.
void AppendFixed(std::string& out, uint64_t value, int digits) {
  uint64_t scale = 1;
  for (int i = 0; i < digits; ++i) scale *= 10;
  out += std::to_string(value / scale);
  uint64_t fraction = value % scale;
  if (fraction == 0) return;
  std::string frac = std::to_string(fraction);
  // Pads with leading zeros, so 1005 with 3 digits gives fraction 5, then "005", then "1.005".
  frac.insert(0, static_cast<size_t>(digits) - frac.size(), '0');
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  out += '.';
  out += frac;
}

}  // namespace

std::string FormatDuration(std::chrono::nanoseconds duration) {
  int64_t ns = duration.count();
  if (ns == 0) return "0s";
  std::string out;
  // Negates as -(ns + 1) + 1 in unsigned, so the most negative count does not overflow.
  uint64_t magnitude = ns < 0 ? static_cast<uint64_t>(-(ns + 1)) + 1 : static_cast<uint64_t>(ns);
  if (ns < 0) out += '-';
  if (magnitude < 1'000) {
    out += std::to_string(magnitude) + "ns";
  } else if (magnitude < 1'000'000) {
    AppendFixed(out, magnitude, 3);
    out += "\xC2\xB5s";  // µs
  } else if (magnitude < 1'000'000'000) {
    AppendFixed(out, magnitude, 6);
    out += "ms";
  } else {
    uint64_t total_seconds = magnitude / 1'000'000'000;
    uint64_t hours = total_seconds / 3600;
    uint64_t minutes = total_seconds / 60 % 60;
    if (hours > 0) out += std::to_string(hours) + "h";
    if (hours > 0 || minutes > 0) out += std::to_string(minutes) + "m";
    // Passes the nanoseconds within the current minute: 62.5s is 62'500'000'000, giving minutes 1
    // and remainder 2'500'000'000, so "1m2.5s".
    AppendFixed(out, magnitude % 60'000'000'000, 9);
    out += "s";
  }
  return out;
}

void LogElapsed(const char* file, int line, std::string_view what, std::chrono::steady_clock::time_point start) {
  auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
  qvlogger::LogFormat(file, line, "%s took %v", what, FormatDuration(took));
}

std::function<void()> elapsed(std::string what, const char* file, int line) {
  auto start = std::chrono::steady_clock::now();
  // Owns `what` and keeps `start`, so every call logs the time since creation, even after the
  // caller's string is gone.
  return [what = std::move(what), start, file, line] { LogElapsed(file, line, what, start); };
}

}  // namespace qvlogger
