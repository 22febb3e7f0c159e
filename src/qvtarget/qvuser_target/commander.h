// The user rules: gender, year of birth, consent text and buyer id of the request's user against a value list.
//
// Request texts are lower-cased; the year of birth is its decimal text, "0" for a user without one. Values are
// the values text cut at "," (lower-cased, unquoted, trimmed). Gender, year of birth and consent know "=~" (the
// request text is listed) and "!~"; the buyer id knows "==" and "!=" only. An empty request text, or an operator
// that is not two characters long or not one of the rule's, is false. A call without an operator throws
// qvrule::MalformedCall.
#pragma once

#include <array>
#include <string>

#include "openrtb/openrtb25/user.h"
#include "qvrule/command.h"
#include "qvrule/rule_names.h"

namespace qvuser_target {

using qvrule::Command;

// The user's texts as the rules compare them, read once per pass.
struct UserView {
  std::string gender;
  std::string yob;
  std::string consent;
  std::string buyeruid;
};

// The 3.0 user when given (the models share one user record), else the 2.5 user; neither gives empty texts.
UserView ReadUser(const openrtb25::User* user, const openrtb25::User* user25);

class Commander {
 public:
  // `view` must outlive the commander.
  explicit Commander(const UserView& view) : view_(view) {}

#define QV_DECLARE_RULE(name) bool name(const Command& command) const;
  QV_USER_RULES(QV_DECLARE_RULE)
#undef QV_DECLARE_RULE

#define QV_RULE_ENTRY(name) &Commander::name,
  static constexpr std::array kRules = {QV_USER_RULES(QV_RULE_ENTRY)};
#undef QV_RULE_ENTRY

 private:
  const UserView& view_;
};

}  // namespace qvuser_target
