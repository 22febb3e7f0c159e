/*
 * Evaluates the COPPA rule by turning the listed values into integers and checking whether the
 * request's flag is among them.
 */
#include "qvtarget/qvregs_target/commander.h"

#include <algorithm>
#include <vector>

#include "qvrule/text_rules.h"
#include "qvtarget/family_rules/family_rules.h"

namespace qvregs_target {

bool Commander::MAX_checkClient_Regcoppa(const Command& command) const {
  const std::string& op = command.Operator();
  // The list is built from the whole values text. For example, "1, 2" gives {1, 0}, because " 2"
  // keeps its blank and reads 0.
  const auto& listed = command.Prepared<std::vector<int64_t>>([&] {
    std::vector<int64_t> values;
    for (std::string_view item : qvrule::Cut(command.ValuesText(), ',')) {
      values.push_back(qvfamily_rules::IntegerOrZero(qvrule::ToLower(qvrule::Unquote(item))));
    }
    return values;
  });
  // kAnyEquality takes "==" and "=~" to mean the flag is listed, and "!=" and "!~" to mean it is
  // not.
  return qvfamily_rules::Decide(qvfamily_rules::kAnyEquality, op,
                                [&] { return std::find(listed.begin(), listed.end(), coppa_) != listed.end(); });
}

}  // namespace qvregs_target
