// The user-data rule: the name of one data element of the request's user against the whole values text.
//
// The values text is only unquoted: not cut at commas, not trimmed, case kept. "==" and "=~" hold for equal
// texts, "!=" and "!~" for different ones; an empty name, or any other operator, is false. A call without an
// operator throws qvrule::MalformedCall.
#pragma once

#include <array>
#include <string>

#include "qvrule/command.h"
#include "qvrule/rule_names.h"

namespace qvdata_target {

using qvrule::Command;

class Commander {
 public:
  // `name` must outlive the commander.
  explicit Commander(const std::string& name) : name_(name) {}

#define QV_DECLARE_RULE(rule) bool rule(const Command& command) const;
  QV_DATA_RULES(QV_DECLARE_RULE)
#undef QV_DECLARE_RULE

#define QV_RULE_ENTRY(rule) &Commander::rule,
  static constexpr std::array kRules = {QV_DATA_RULES(QV_RULE_ENTRY)};
#undef QV_RULE_ENTRY

 private:
  const std::string& name_;
};

}  // namespace qvdata_target
