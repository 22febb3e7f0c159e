// The app rules: one operation per rule name, over the request values of one pass.
//
// Each rule takes a parsed call and says whether it holds. Without an app, or with an empty request value (no
// publisher included), every rule is false. The category rule takes its operator from the last argument and
// knows "=~" (the request's categories equal the listed ones, in order) and "!~"; the other rules know "==" and
// "!=" only, the bundle, store address and version compared case-sensitively against the listed texts. A rule
// whose operator is not two characters long, or not one of its row's, is false. A call without an operator
// throws qvrule::MalformedCall in the rules that read it as the second argument.
#pragma once

#include <array>
#include <string>

#include "qvrule/command.h"
#include "qvrule/rule_names.h"
#include "qvtarget/qvapp_target/app_view.h"

namespace qvapp_target {

using qvrule::Command;

class Commander {
 public:
  // `view` must outlive the commander.
  explicit Commander(const AppView& view) : view_(view) {}

#define QV_DECLARE_RULE(name) bool name(const Command& command) const;
  QV_APP_RULES(QV_DECLARE_RULE)
#undef QV_DECLARE_RULE

#define QV_RULE_ENTRY(name) &Commander::name,
  static constexpr std::array kRules = {QV_APP_RULES(QV_RULE_ENTRY)};
#undef QV_RULE_ENTRY

 private:
  bool Exact(const std::string& request, const Command& command) const;

  const AppView& view_;
};

}  // namespace qvapp_target
