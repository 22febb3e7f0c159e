// The source rules: one operation per rule name, over the source object of one pass.
//
// Both rules read the values text unquoted but otherwise as written (not trimmed, not split at commas, not
// case-folded) and the operator unquoted and trimmed. MAX_checkClient_Exchange compares the source's final-sale
// flag, written in decimal, with the values text; MAX_checkClient_SourceTid compares the transaction id and
// holds only for an id of 12 to 18 bytes. "==" holds on equality, "!=" on difference; any other operator is
// false, and so is every rule of a pass without a source. A call without an operator throws
// qvrule::MalformedCall, which rejects the ad.
#pragma once

#include <array>
#include <string>

#include "openrtb/openrtb25/bid_request.h"
#include "openrtb/openrtb3/request.h"
#include "qvrule/command.h"
#include "qvrule/rule_names.h"

namespace qvsource {

using qvrule::Command;

// What the rules read of the pass's source: the 3.0 one when given, else the 2.5 one.
struct SourceView {
  bool present = false;
  std::string fd;   // the final-sale flag in decimal ("0" when the request has none)
  std::string tid;  // the transaction id as received
};

SourceView ReadSource(const openrtb3::Source* source, const openrtb25::Source* source25);

class Commander {
 public:
  // `view` must outlive the commander.
  explicit Commander(const SourceView& view) : view_(view) {}

#define QV_DECLARE_RULE(name) bool name(const Command& command) const;
  QV_SOURCE_RULES(QV_DECLARE_RULE)
#undef QV_DECLARE_RULE

#define QV_RULE_ENTRY(name) &Commander::name,
  static constexpr std::array kRules = {QV_SOURCE_RULES(QV_RULE_ENTRY)};
#undef QV_RULE_ENTRY

 private:
  const SourceView& view_;
};

}  // namespace qvsource
