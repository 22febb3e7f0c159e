// The regulation rule: the request's COPPA flag against the listed values.
//
// The flag is read from the pass's 3.0 regulations when given, else the 2.5 ones, else it is 0. The values are
// the values text cut at ","; each item unquoted, lower-cased and read as a decimal integer, untrimmed, so an
// item with blanks (or a word, or nothing) reads 0. "==" and "=~" hold when the flag is listed, "!=" and "!~"
// when it is not; any other operator is false. A call without an operator throws qvrule::MalformedCall.
#pragma once

#include <array>
#include <cstdint>

#include "qvrule/command.h"
#include "qvrule/rule_names.h"

namespace qvregs_target {

using qvrule::Command;

class Commander {
 public:
  explicit Commander(int64_t coppa) : coppa_(coppa) {}

#define QV_DECLARE_RULE(name) bool name(const Command& command) const;
  QV_REGS_RULES(QV_DECLARE_RULE)
#undef QV_DECLARE_RULE

#define QV_RULE_ENTRY(name) &Commander::name,
  static constexpr std::array kRules = {QV_REGS_RULES(QV_RULE_ENTRY)};
#undef QV_RULE_ENTRY

 private:
  int64_t coppa_;
};

}  // namespace qvregs_target
