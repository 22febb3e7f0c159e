/*
 * Checks the segment name and value rules through the shared text comparison, with no lower-casing
 * and no trimming.
 */
#include "qvtarget/qvsegment_target/commander.h"

#include "qvtarget/family_rules/family_rules.h"

namespace qvsegment_target {

bool Commander::MAX_checkClient_Segmentname(const Command& command) const {
  return qvfamily_rules::SameText(name_, command, false, false);
}

bool Commander::MAX_checkClient_Segmentvalue(const Command& command) const {
  return qvfamily_rules::SameText(value_, command, false, false);
}

}  // namespace qvsegment_target
