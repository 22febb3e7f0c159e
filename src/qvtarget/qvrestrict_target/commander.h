// The block-list rules: the campaign names categories, advertisers or apps, and the rule holds unless the
// request's block list matches them in the operator's sense.
//
// Values are the values text cut at "," (lower-cased, unquoted, trimmed); the operator is the last argument, so
// a call without a comma takes its whole text as both. An empty request list holds; so does an operator that is
// not two characters long. Then "==" holds when the two lists differ (length or any position), "!=" when they
// are equal, "=~" when no value is blocked, "!~" when some value is, and any other operator always. Values stay
// whole at "-": "IAB1-2,IAB3" with "=~" is dropped by a blocked IAB1-2 and by a blocked IAB3. Never throws.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "qvrule/command.h"
#include "qvrule/rule_names.h"
#include "qvtarget/qvrestrict_target/restrict_view.h"

namespace qvrestrict_target {

using qvrule::Command;

class Commander {
 public:
  // `view` must outlive the commander.
  explicit Commander(const RestrictView& view) : view_(view) {}

#define QV_DECLARE_RULE(name) bool name(const Command& command) const;
  QV_RESTRICT_RULES(QV_DECLARE_RULE)
#undef QV_DECLARE_RULE

#define QV_RULE_ENTRY(name) &Commander::name,
  static constexpr std::array kRules = {QV_RESTRICT_RULES(QV_RULE_ENTRY)};
#undef QV_RULE_ENTRY

 private:
  const RestrictView& view_;
};

}  // namespace qvrestrict_target
