// The site rules: one operation per rule name, over the request values of one pass.
//
// Each rule takes a parsed call and says whether it holds. Without a site the text and list rules are false and
// the AMP and mobile flags read 0; without a publisher the publisher-domain rule is false. A rule whose operator
// is not two characters long, or not one of its row's, is false, and so is a text or list rule whose request
// value is empty. The category rules know "=~" (the request's categories equal the listed ones, in order) and
// "!~"; the page and referrer rules compare the whole values text, commas included. A call without an operator
// throws qvrule::MalformedCall, which rejects the campaign.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "qvrule/command.h"
#include "qvrule/rule_names.h"
#include "qvtarget/qvsite_target/site_view.h"

namespace qvsite_target {

using qvrule::Command;

class Commander {
 public:
  // `view` must outlive the commander.
  explicit Commander(const SiteView& view) : view_(view) {}

#define QV_DECLARE_RULE(name) bool name(const Command& command) const;
  QV_SITE_RULES(QV_DECLARE_RULE)
#undef QV_DECLARE_RULE

#define QV_RULE_ENTRY(name) &Commander::name,
  static constexpr std::array kRules = {QV_SITE_RULES(QV_RULE_ENTRY)};
#undef QV_RULE_ENTRY

 private:
  bool Categories(const std::vector<std::string>& request, const Command& command) const;
  bool Url(const std::string& request, const Command& command) const;
  bool Flag(int64_t request, const Command& command) const;

  const SiteView& view_;
};

}  // namespace qvsite_target
