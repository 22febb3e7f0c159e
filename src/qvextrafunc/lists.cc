#include "qvextrafunc/lists.h"

namespace qvextrafunc {
namespace detail {

std::string ListTextToString(std::string text, std::string_view delim) {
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

}  // namespace detail

}  // namespace qvextrafunc
