// The user family's pass: the user rules of every candidate's limitation over the request's user.
//
// Takes the 3.0 user when given, else the 2.5 one. Keeps the ads whose campaign's user calls all hold, in their
// order; calls of other families pass. Never throws; failures reject only their campaign (qvrule/pass.h).
#pragma once

#include "openrtb/openrtb25/user.h"
#include "qvgetad/candidate_list.h"
#include "qvrule/pass.h"

namespace qvuser_target {

void CheckUserCriteria(const openrtb25::User* user, const openrtb25::User* user25, qvrule::CandidateView& ads,
                       qvrule::PassOptions options = {});

// The same over a whole list.
qvgetad::CandidateList CheckUserCriteria(const openrtb25::User* user, const openrtb25::User* user25,
                                         qvgetad::CandidateList ads, qvrule::PassOptions options = {});

}  // namespace qvuser_target
