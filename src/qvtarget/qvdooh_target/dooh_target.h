// The out-of-home family's pass: the DOOH rules of every candidate's limitation over the request's 3.0 DOOH
// object (2.5 has none).
//
// Keeps the ads whose campaign's DOOH calls all hold, in their order; calls of other families pass. Never
// throws; failures reject only their campaign (qvrule/pass.h).
#pragma once

#include "openrtb/openrtb3/inventory.h"
#include "qvgetad/candidate_list.h"
#include "qvrule/pass.h"

namespace qvdooh_target {

void CheckDoohCriteria(const openrtb3::Dooh& dooh, qvrule::CandidateView& ads, qvrule::PassOptions options = {});

// The same over a whole list.
qvgetad::CandidateList CheckDoohCriteria(const openrtb3::Dooh& dooh, qvgetad::CandidateList ads,
                                         qvrule::PassOptions options = {});

}  // namespace qvdooh_target
