// The segment rules: the name and the value of one segment of the request's user data against the whole values
// text.
//
// The values text is only unquoted: not cut at commas, not trimmed, case kept. "==" and "=~" hold for equal
// texts, "!=" and "!~" for different ones; an empty request text, or any other operator, is false. A call
// without an operator throws qvrule::MalformedCall.
#pragma once

#include <array>
#include <string>

#include "qvrule/command.h"
#include "qvrule/rule_names.h"

namespace qvsegment_target {

using qvrule::Command;

class Commander {
 public:
  // `name` and `value` must outlive the commander.
  Commander(const std::string& name, const std::string& value) : name_(name), value_(value) {}

#define QV_DECLARE_RULE(rule) bool rule(const Command& command) const;
  QV_SEGMENT_RULES(QV_DECLARE_RULE)
#undef QV_DECLARE_RULE

#define QV_RULE_ENTRY(rule) &Commander::rule,
  static constexpr std::array kRules = {QV_SEGMENT_RULES(QV_RULE_ENTRY)};
#undef QV_RULE_ENTRY

 private:
  const std::string& name_;
  const std::string& value_;
};

}  // namespace qvsegment_target
