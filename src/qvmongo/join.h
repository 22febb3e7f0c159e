// Texts of a list joined for stored records.
#pragma once

#include <string>
#include <string_view>

namespace qvmongo {

// The texts of `list` with `separator` between every two; empty for an empty list.
template <typename List>
std::string Join(const List& list, std::string_view separator) {
  std::string joined;
  bool first = true;
  for (const auto& text : list) {
    if (!first) joined += separator;
    joined += text;
    first = false;
  }
  return joined;
}

}  // namespace qvmongo
