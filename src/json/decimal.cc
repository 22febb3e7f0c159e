#include "json/decimal.h"

#include <charconv>
#include <cmath>

namespace qvjson {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the run of digits at `at`.
size_t DigitRun(std::string_view text, size_t at) {
  size_t end = at;
  while (end < text.size() && IsDigit(text[end])) ++end;
  return end - at;
}

// Whether `text` is exactly [+-] (digits [. digits] | . digits) [(e|E) [+-] digits]. std::from_chars alone
// would also take "inf", "nan" and their spellings.
bool IsDecimalNotation(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t mantissa_digits = DigitRun(text, i);
  i += mantissa_digits;
  if (i < text.size() && text[i] == '.') {
    size_t fraction = DigitRun(text, i + 1);
    mantissa_digits += fraction;
    i += 1 + fraction;
  }
  if (mantissa_digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t exponent = DigitRun(text, i);
    if (exponent == 0) return false;
    i += exponent;
  }
  return i == text.size();
}

}  // namespace

bool ParseDecimal(std::string_view text, double& out) {
  if (!IsDecimalNotation(text)) return false;
  // from_chars takes a leading "-" but not "+".
  if (text.front() == '+') text.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return false;
  out = value;
  return true;
}

}  // namespace qvjson
