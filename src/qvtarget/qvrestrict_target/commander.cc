/*
 * Evaluates the three block-list rules through one shared helper. Each rule passes its own list
 * from the view, and the operator comes from the call's last argument.
 */
#include "qvtarget/qvrestrict_target/commander.h"

#include <algorithm>

#include "qvrule/text_rules.h"
#include "qvtarget/family_rules/family_rules.h"

namespace qvrestrict_target {
namespace {

bool NotBlocked(const std::vector<std::string>& blocked, const Command& command) {
  const std::string op = qvfamily_rules::LastOperator(command);
  // An empty block list, or an operator that is not two characters long, lets the ad through. For
  // example, "!~" holds when the request sends no bcat.
  if (blocked.empty() || op.size() != 2) return true;
  const std::vector<std::string>& listed = command.values;
  const auto some_blocked = [&] {
    return std::any_of(listed.begin(), listed.end(),
                       [&](const std::string& value) { return qvrule::InList(value, blocked); });
  };
  // Lists are compared position by position, so ["iab1","iab2"] and ["iab2","iab1"] differ and
  // "==" holds.
  if (op == "==") return blocked != listed;
  if (op == "!=") return blocked == listed;
  if (op == "=~") return !some_blocked();
  if (op == "!~") return some_blocked();
  return true;
}

}  // namespace

bool Commander::MAX_checkClient_BlockedCategory(const Command& command) const {
  return NotBlocked(view_.bcat, command);
}

bool Commander::MAX_checkClient_BlockedAdvertiser(const Command& command) const {
  return NotBlocked(view_.badv, command);
}

bool Commander::MAX_checkClient_BlockedApps(const Command& command) const { return NotBlocked(view_.bapp, command); }

}  // namespace qvrestrict_target
