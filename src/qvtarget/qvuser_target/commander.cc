/*
 * Reads the user into lower-cased texts. Gender, birth year and consent are checked as list
 * membership with "=~" and "!~", and the buyer id with "==" and "!=".
 */
#include "qvtarget/qvuser_target/commander.h"

#include "qvrule/text_rules.h"
#include "qvtarget/family_rules/family_rules.h"

namespace qvuser_target {

using qvfamily_rules::kMatchOnly;
using qvfamily_rules::Membership;

UserView ReadUser(const openrtb25::User* user, const openrtb25::User* user25) {
  // A given 3.0 user is taken whole; empty fields are not filled from the 2.5 user.
  const openrtb25::User* read = user != nullptr ? user : user25;
  if (read == nullptr) return UserView{};
  // The year becomes decimal text, so a user without one reads "0" and "=~" with the value 0
  // matches it.
  return UserView{qvrule::ToLower(read->Gender), std::to_string(read->YOB), qvrule::ToLower(read->Consent),
                  qvrule::ToLower(read->BuyerUID)};
}

bool Commander::MAX_checkClient_Gender(const Command& command) const {
  return Membership(view_.gender, command, kMatchOnly);
}

// Without a user the year is empty, not "0": the rule is false as for every other empty request text.
bool Commander::MAX_checkClient_useryob(const Command& command) const {
  return Membership(view_.yob, command, kMatchOnly);
}

bool Commander::MAX_checkClient_Consent(const Command& command) const {
  return Membership(view_.consent, command, kMatchOnly);
}

bool Commander::MAX_checkClient_Buyeruid(const Command& command) const {
  return Membership(view_.buyeruid, command, qvfamily_rules::kStrictEquality);
}

}  // namespace qvuser_target
