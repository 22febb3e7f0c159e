// The out-of-home rules: one operation per rule name, over the request values of one pass.
//
// The publisher-category rule takes its operator from the last argument: "==" holds when the request's
// categories equal the listed ones in order, "!=" when they do not, "=~" when some listed category is among the
// request's (an overlap, unlike the site and app category rules), "!~" when none is. The id rule compares the
// whole values text, unquoted and trimmed, case kept. An empty request value (no publisher included) makes a
// rule false, and so does an operator that is not two characters long or not one of the rule's. The id rule
// throws qvrule::MalformedCall for a call without an operator.
#pragma once

#include <array>

#include "qvrule/command.h"
#include "qvrule/rule_names.h"
#include "qvtarget/qvdooh_target/dooh_view.h"

namespace qvdooh_target {

using qvrule::Command;

class Commander {
 public:
  // `view` must outlive the commander.
  explicit Commander(const DoohView& view) : view_(view) {}

#define QV_DECLARE_RULE(name) bool name(const Command& command) const;
  QV_DOOH_RULES(QV_DECLARE_RULE)
#undef QV_DECLARE_RULE

#define QV_RULE_ENTRY(name) &Commander::name,
  static constexpr std::array kRules = {QV_DOOH_RULES(QV_RULE_ENTRY)};
#undef QV_RULE_ENTRY

 private:
  const DoohView& view_;
};

}  // namespace qvdooh_target
