/*
 * Implements the app rules over one AppView. The bundle, store address and version go through
 * Exact against the case-kept ExactList. The publisher domain goes through Membership, and the
 * category rule compares whole lists.
 */
#include "qvtarget/qvapp_target/commander.h"

#include "qvrule/text_rules.h"
#include "qvtarget/family_rules/family_rules.h"

namespace qvapp_target {
namespace {

using qvfamily_rules::Decide;
using qvfamily_rules::kMatchOnly;
using qvfamily_rules::kStrictEquality;

}  // namespace

// Case counts: the listed texts are only unquoted and trimmed.
bool Commander::Exact(const std::string& request, const Command& command) const {
  // The operator is read first, so a call without one throws before the presence and emptiness
  // checks.
  const std::string& op = command.Operator();
  if (!view_.present || request.empty()) return false;
  return Decide(kStrictEquality, op, [&] { return qvrule::InList(request, qvfamily_rules::ExactList(command)); });
}

bool Commander::MAX_checkClient_AppCategory(const Command& command) const {
  const std::string op = qvfamily_rules::LastOperator(command);
  if (!view_.present || view_.cat.empty()) return false;
  // `=~` holds only when the request's categories equal command.values item for item and in order;
  // a partial overlap is false.
  return Decide(kMatchOnly, op, [&] { return view_.cat == command.values; });
}

bool Commander::MAX_checkClient_AppPubDomain(const Command& command) const {
  if (!view_.present) return false;
  // Without a publisher an empty text is passed, which Membership answers false.
  return qvfamily_rules::Membership(view_.publisher ? view_.publisher_domain : std::string(), command, kStrictEquality);
}

bool Commander::MAX_checkClient_AppStoreUrl(const Command& command) const { return Exact(view_.storeurl, command); }

bool Commander::MAX_checkClient_AppVersion(const Command& command) const { return Exact(view_.ver, command); }

bool Commander::MAX_checkClient_Appid(const Command& command) const { return Exact(view_.bundle, command); }

}  // namespace qvapp_target
