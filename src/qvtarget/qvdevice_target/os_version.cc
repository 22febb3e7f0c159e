/*
 * Orders OS versions. Dotted numbers compare part by part as digit strings of any length, so no
 * part can overflow; any other text falls back to comparing decimal values.
 */
#include "qvtarget/qvdevice_target/os_version.h"

#include <vector>

#include "qvextrafunc/number.h"
#include "qvrule/text_rules.h"

namespace qvdevice_target {
namespace {

// Each dot must follow a digit, and the text must end on a digit: "1..2", ".1", "1." and the empty
// text all fail.
bool IsDottedNumber(std::string_view text) {
  bool digit_before = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digit_before = true;
    } else if (c == '.' && digit_before) {
      digit_before = false;
    } else {
      return false;
    }
  }
  return digit_before;
}

// Compares two digit runs as numbers of any length.
int CompareComponent(std::string_view a, std::string_view b) {
  while (a.size() > 1 && a.front() == '0') a.remove_prefix(1);
  while (b.size() > 1 && b.front() == '0') b.remove_prefix(1);
  // With leading zeros dropped down to one digit, the longer run is the larger number: "010"
  // becomes "10", which beats "9" by length.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  const int order = a.compare(b);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace

int CompareVersions(std::string_view a, std::string_view b) {
  if (IsDottedNumber(a) && IsDottedNumber(b)) {
    const std::vector<std::string_view> left = qvrule::Cut(a, '.');
    const std::vector<std::string_view> right = qvrule::Cut(b, '.');
    for (size_t i = 0; i < left.size() || i < right.size(); ++i) {
      // A missing part counts as "0": "10" against "10.0.0" compares 10 with 10, 0 with 0 and 0
      // with 0, and gives 0.
      const int order = CompareComponent(i < left.size() ? left[i] : "0", i < right.size() ? right[i] : "0");
      if (order != 0) return order;
    }
    return 0;
  }
  // This is reached when either side is not a dotted number, such as "14.2b" or an empty text.
  const double x = qvextrafunc::StringToFloat(a);
  const double y = qvextrafunc::StringToFloat(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace qvdevice_target
