/*
 * Runs the user pass. The 3.0 user, else the 2.5 user, is read into a view once, and each
 * candidate's user calls are evaluated against it.
 */
#include "qvtarget/qvuser_target/user_target.h"

#include <utility>

#include "qvtarget/qvuser_target/commander.h"

namespace qvuser_target {

void CheckUserCriteria(const openrtb25::User* user, const openrtb25::User* user25, qvrule::CandidateView& ads,
                       qvrule::PassOptions options) {
  // The view and the commander both live until this call ends, so the commander's reference stays
  // valid.
  const UserView view = ReadUser(user, user25);
  const Commander commander(view);
  qvrule::RunPass(ads, qvrule::Family::kUser, commander, options);
}

qvgetad::CandidateList CheckUserCriteria(const openrtb25::User* user, const openrtb25::User* user25,
                                         qvgetad::CandidateList ads, qvrule::PassOptions options) {
  return qvrule::OverList(std::move(ads),
                          [&](qvrule::CandidateView& view) { CheckUserCriteria(user, user25, view, options); });
}

}  // namespace qvuser_target
