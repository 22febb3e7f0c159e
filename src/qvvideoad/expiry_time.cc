#include "qvvideoad/expiry_time.h"

#include <cctype>

namespace qvvideoad {
namespace {

// The parts of "YYYY-MM-DD?HH:MM:SS[.fraction]" followed by `tail`, with `separator` between date and time.
struct TimeParts {
  std::string_view date;
  std::string_view clock;
  std::string_view fraction;  // digits without the dot, trailing zeros removed
};

bool Digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool Split(std::string_view text, char separator, std::string_view tail, TimeParts& out) {
  if (text.size() < 19 + tail.size() || text.substr(text.size() - tail.size()) != tail) return false;
  text.remove_suffix(tail.size());
  if (text[4] != '-' || text[7] != '-' || text[10] != separator || text[13] != ':' || text[16] != ':') return false;
  if (!Digits(text.substr(0, 4)) || !Digits(text.substr(5, 2)) || !Digits(text.substr(8, 2)) ||
      !Digits(text.substr(11, 2)) || !Digits(text.substr(14, 2)) || !Digits(text.substr(17, 2))) {
    return false;
  }
  out.date = text.substr(0, 10);
  out.clock = text.substr(11, 8);
  std::string_view rest = text.substr(19);
  if (!rest.empty()) {
    if (rest[0] != '.' || !Digits(rest.substr(1))) return false;
    rest.remove_prefix(1);
    while (!rest.empty() && rest.back() == '0') rest.remove_suffix(1);
  }
  out.fraction = rest;
  return true;
}

// The value of a text of decimal digits (checked by Split).
int Number(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

std::string Join(const TimeParts& parts, char separator, std::string_view tail) {
  std::string text;
  text.append(parts.date);
  text += separator;
  text.append(parts.clock);
  if (!parts.fraction.empty()) {
    text += '.';
    text.append(parts.fraction);
  }
  text.append(tail);
  return text;
}

}  // namespace

std::string ExpiryFromDatabase(std::string_view datetime) {
  TimeParts parts;
  if (!Split(datetime, ' ', "", parts)) return std::string(kZeroTime);
  return Join(parts, 'T', "Z");
}

std::optional<int64_t> SecondsUntil(std::string_view rfc3339, std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  TimeParts parts;
  if (!Split(rfc3339, 'T', "Z", parts)) return std::nullopt;
  const int year = Number(parts.date.substr(0, 4));
  const year_month_day date{std::chrono::year(year), month(static_cast<unsigned>(Number(parts.date.substr(5, 2)))),
                            day(static_cast<unsigned>(Number(parts.date.substr(8, 2))))};
  const int hours = Number(parts.clock.substr(0, 2));
  const int minutes = Number(parts.clock.substr(3, 2));
  const int seconds = Number(parts.clock.substr(6, 2));
  if (!date.ok() || hours > 23 || minutes > 59 || seconds > 59) return std::nullopt;
  // In whole seconds first: nanoseconds since 1970 cannot reach back to the zero time.
  const sys_seconds expiry = sys_days(date) + hours * 1h + minutes * 1min + seconds * 1s;
  const sys_seconds now_seconds = floor<std::chrono::seconds>(now);
  int64_t left = (expiry - now_seconds).count();
  std::string_view fraction = parts.fraction.substr(0, 9);
  int64_t expiry_nanos = 0;
  for (size_t i = 0; i < 9; ++i) expiry_nanos = expiry_nanos * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
  const int64_t now_nanos = duration_cast<nanoseconds>(now - now_seconds).count();
  if (expiry_nanos < now_nanos) --left;  // the whole seconds of a difference that has a fraction
  if (left < 1) return std::nullopt;     // passed, or gone within the second: no expiry worth telling
  return left;
}

}  // namespace qvvideoad
