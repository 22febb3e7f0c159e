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

std::string ExpiresText(std::string_view rfc3339) {
  TimeParts parts;
  if (!Split(rfc3339, 'T', "Z", parts) && !Split(kZeroTime, 'T', "Z", parts)) return {};
  return Join(parts, ' ', " +0000 UTC");
}

}  // namespace qvvideoad
