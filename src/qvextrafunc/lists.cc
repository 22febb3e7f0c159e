/*
 * Compares two text lists that may each be absent: equal when both are absent, or when both are
 * present with equal texts in order.
 */
#include "qvextrafunc/lists.h"

namespace qvextrafunc {

bool CheckEqual(const std::optional<std::vector<std::string>>& a, const std::optional<std::vector<std::string>>& b) {
  if (!a || !b) return !a && !b;
  return *a == *b;
}

}  // namespace qvextrafunc
