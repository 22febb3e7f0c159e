// The metric rule MAX_checkClient_Vendor over the metric list of one pass.
//
// The request value is the vendor of the last metric that names one, lower-cased. The call's values are its
// value list (lower-cased, unquoted, trimmed). No vendor: false. Otherwise an operator that is not two characters
// long holds, "=~" holds when the vendor is listed, "!~" when it is not, and any other two-character operator
// holds. A call without an operator throws qvrule::MalformedCall, which rejects the ad.
#pragma once

#include <array>
#include <string>

#include "openrtb/openrtb25/impression.h"
#include "qvrule/command.h"
#include "qvrule/rule_names.h"

namespace qvmetric {

using qvrule::Command;

// The vendor the rule compares: that of the last metric with a non-empty one, lower-cased; "" when none has.
std::string RequestVendor(const qvjson::List<openrtb25::Metric>* metrics);

class Commander {
 public:
  // `vendor` must outlive the commander.
  explicit Commander(const std::string& vendor) : vendor_(vendor) {}

#define QV_DECLARE_RULE(name) bool name(const Command& command) const;
  QV_METRIC_RULES(QV_DECLARE_RULE)
#undef QV_DECLARE_RULE

#define QV_RULE_ENTRY(name) &Commander::name,
  static constexpr std::array kRules = {QV_METRIC_RULES(QV_RULE_ENTRY)};
#undef QV_RULE_ENTRY

 private:
  const std::string& vendor_;
};

}  // namespace qvmetric
