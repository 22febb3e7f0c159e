// The restriction family's pass: the block-list rules of every candidate's limitation over the request's block
// lists (3.0 context restrictions, or a 2.5 record of the request's bcat, badv and bapp).
//
// Keeps the ads whose campaign's block-list calls all hold, in their order; calls of other families pass. Never
// throws; failures reject only their campaign (qvrule/pass.h).
#pragma once

#include "openrtb/openrtb25/bid_request.h"
#include "openrtb/openrtb3/context.h"
#include "qvgetad/candidate_list.h"
#include "qvrule/pass.h"

namespace qvrestrict_target {

void CheckRestrictCriteria(const openrtb3::Restrictions* restrictions, const openrtb25::Restrictions* restrictions25,
                           qvrule::CandidateView& ads, qvrule::PassOptions options = {});

// The same over a whole list.
qvgetad::CandidateList CheckRestrictCriteria(const openrtb3::Restrictions* restrictions,
                                             const openrtb25::Restrictions* restrictions25, qvgetad::CandidateList ads,
                                             qvrule::PassOptions options = {});

}  // namespace qvrestrict_target
