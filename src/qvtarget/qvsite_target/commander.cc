/*
 * Evaluates the site rules through three shared shapes: category lists, whole-text addresses and
 * integer flags. Two domain membership rules complete the set, and each rule reads one field of
 * the site view.
 */
#include "qvtarget/qvsite_target/commander.h"

#include "qvrule/text_rules.h"
#include "qvtarget/family_rules/family_rules.h"

namespace qvsite_target {
namespace {

using qvfamily_rules::Decide;
using qvfamily_rules::kAnyEquality;
using qvfamily_rules::kMatchOnly;
using qvfamily_rules::kStrictEquality;
using qvfamily_rules::Membership;

}  // namespace

// "=~" means the same categories in the same order, not an overlap.
bool Commander::Categories(const std::vector<std::string>& request, const Command& command) const {
  const std::string& op = command.Operator();
  // The operator is read before this check, so a call without one throws even when there is no
  // site or the request has no categories.
  if (!view_.present || request.empty()) return false;
  // kMatchOnly applies here, so request ["iab1","iab2"] against listed ["iab2","iab1"] fails "=~"
  // and passes "!~", because order counts.
  return Decide(kMatchOnly, op, [&] { return request == command.values; });
}

// A page address may hold commas: the whole values text is one address, unquoted and lower-cased, not trimmed.
bool Commander::Url(const std::string& request, const Command& command) const {
  return qvfamily_rules::SameText(request, command, true, false);
}

bool Commander::Flag(int64_t request, const Command& command) const {
  const std::string& op = command.Operator();
  // The whole values text is unquoted and read as one number. Text that is not an integer reads 0,
  // so "yes" with "==" matches a site whose flag is 0.
  const int64_t value =
      command.Prepared<int64_t>([&] { return qvfamily_rules::IntegerOrZero(qvrule::Unquote(command.ValuesText())); });
  // kStrictEquality means only "==" and "!=" apply to the flags.
  return Decide(kStrictEquality, op, [&] { return request == value; });
}

bool Commander::MAX_checkClient_Domain(const Command& command) const {
  // The site domain accepts both operator pairs, so "==" and "=~" both mean the domain is listed.
  return Membership(view_.domain, command, kAnyEquality);
}

bool Commander::MAX_checkClient_PubDomain(const Command& command) const {
  // Without a publisher an empty text is passed, which makes the rule false.
  return Membership(view_.publisher ? view_.publisher_domain : std::string(), command, kStrictEquality);
}

bool Commander::MAX_checkClient_SiteAmp(const Command& command) const { return Flag(view_.amp, command); }

bool Commander::MAX_checkClient_SiteCategory(const Command& command) const { return Categories(view_.cat, command); }

bool Commander::MAX_checkClient_SiteMobile(const Command& command) const { return Flag(view_.mobile, command); }

bool Commander::MAX_checkClient_SitePageCategory(const Command& command) const {
  return Categories(view_.pagecat, command);
}

bool Commander::MAX_checkClient_SiteSectionCategory(const Command& command) const {
  return Categories(view_.sectioncat, command);
}

bool Commander::MAX_checkSite_Pageurl(const Command& command) const { return Url(view_.page, command); }

bool Commander::MAX_checkSite_Referingpage(const Command& command) const { return Url(view_.ref, command); }

}  // namespace qvsite_target
