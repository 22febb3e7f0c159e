// Default text forms of values in log lines and debug output.
#pragma once

#include <concepts>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace qvlogger {

// Shortest text that reads back as the same double: plain digits for exponents -4..5, else "1.5e+06" style.
void AppendDouble(std::string& out, double value);

inline void AppendText(std::string& out, std::string_view value) { out += value; }
inline void AppendText(std::string& out, const char* value) { out += value ? value : ""; }
inline void AppendText(std::string& out, const std::string& value) { out += value; }
inline void AppendText(std::string& out, bool value) { out += value ? "true" : "false"; }
inline void AppendText(std::string& out, char value) { out += std::to_string(static_cast<int>(value)); }
template <std::integral T>
void AppendText(std::string& out, T value) {
  out += std::to_string(value);
}
template <std::floating_point T>
void AppendText(std::string& out, T value) {
  AppendDouble(out, static_cast<double>(value));
}
inline void AppendText(std::string& out, const std::exception& value) { out += value.what(); }
inline void AppendText(std::string& out, const std::error_code& value) { out += value.message(); }
template <typename T>
void AppendText(std::string& out, const std::optional<T>& value) {
  if (value) {
    AppendText(out, *value);
  } else {
    out += "<nil>";
  }
}
// Lists as "[a b c]".
template <typename T>
void AppendText(std::string& out, const std::vector<T>& values) {
  out += '[';
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) out += ' ';
    AppendText(out, values[i]);
  }
  out += ']';
}

// A list's text form `text` ("[a b c]") with every blank replaced by `delim` and "[" and "]" stripped from both
// ends: "[USD EUR]" with "," gives "USD,EUR".
inline std::string JoinListText(const std::string& text, std::string_view delim) {
  std::string joined;
  joined.reserve(text.size());
  for (char c : text) {
    if (c == ' ') {
      joined += delim;
    } else {
      joined += c;
    }
  }
  size_t first = joined.find_first_not_of("[]");
  if (first == std::string::npos) return std::string();
  size_t last = joined.find_last_not_of("[]");
  return joined.substr(first, last - first + 1);
}

// JoinListText of the text form of `values`: {"USD", "EUR"} with "," gives "USD,EUR".
template <typename T>
std::string ListText(const std::vector<T>& values, std::string_view delim) {
  std::string text;
  AppendText(text, values);
  return JoinListText(text, delim);
}

inline void FormatInto(std::string& out, std::string_view format) {
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') ++i;
    out += format[i];
  }
}

template <typename First, typename... Rest>
void FormatInto(std::string& out, std::string_view format, const First& first, const Rest&... rest) {
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 >= format.size()) {
      out += format[i];
      continue;
    }
    char verb = format[i + 1];
    if (verb == '%') {
      out += '%';
      ++i;
      continue;
    }
    AppendText(out, first);
    FormatInto(out, format.substr(i + 2), rest...);
    return;
  }
}

template <typename... Args>
std::string Text(const Args&... args) {
  std::string out;
  bool first = true;
  ((out += (first ? "" : " "), first = false, AppendText(out, args)), ...);
  return out;
}

}  // namespace qvlogger
