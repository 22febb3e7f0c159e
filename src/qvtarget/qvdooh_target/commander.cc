/*
 * Rules over the DOOH view: the id compares as a single text, and the publisher categories compare
 * either as a whole list or by overlap.
 */
#include "qvtarget/qvdooh_target/commander.h"

#include <algorithm>

#include "qvrule/text_rules.h"
#include "qvtarget/family_rules/family_rules.h"

namespace qvdooh_target {

using qvfamily_rules::Decide;

bool Commander::MAX_checkClient_DoohID(const Command& command) const {
  return qvfamily_rules::SameText(view_.id, command, false, true);
}

bool Commander::MAX_checkClient_DoohPubCat(const Command& command) const {
  const std::string op = qvfamily_rules::LastOperator(command);
  if (!view_.publisher || view_.pub_cat.empty()) return false;
  const std::vector<std::string>& listed = command.values;
  const auto overlap = [&] {
    return std::any_of(listed.begin(), listed.end(),
                       [&](const std::string& cat) { return qvrule::InList(cat, view_.pub_cat); });
  };
  // "==" and "!=" compare the listed categories with the request's as whole ordered lists. Any
  // other operator goes to Decide with kMatchOnly, where the test is whether any listed category
  // appears in the request.
  if (op == "==") return view_.pub_cat == listed;
  if (op == "!=") return view_.pub_cat != listed;
  return Decide(qvfamily_rules::kMatchOnly, op, overlap);
}

}  // namespace qvdooh_target
