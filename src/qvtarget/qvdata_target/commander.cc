/*
 * Compares the name of the request user's data element, whole and with its case kept, against the
 * call's values text.
 */
#include "qvtarget/qvdata_target/commander.h"

#include "qvtarget/family_rules/family_rules.h"

namespace qvdata_target {

bool Commander::MAX_checkClient_Dataname(const Command& command) const {
  return qvfamily_rules::SameText(name_, command, false, false);
}

}  // namespace qvdata_target
