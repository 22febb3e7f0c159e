// The site family's pass: the site rules of every candidate's limitation over the request's site.
//
// Takes the 3.0 site when given, else the 2.5 one (a caller gives one of them). Keeps the ads whose campaign's
// site calls all hold, in their order; calls of other families pass. Never throws; failures reject only their
// campaign (qvrule/pass.h).
#pragma once

#include "openrtb/openrtb25/inventory.h"
#include "openrtb/openrtb3/inventory.h"
#include "qvgetad/candidate_list.h"
#include "qvrule/pass.h"

namespace qvsite_target {

void CheckSiteCriteria(const openrtb3::Site* site, const openrtb25::Site* site25, qvrule::CandidateView& ads,
                       qvrule::PassOptions options = {});

// The same over a whole list.
qvgetad::CandidateList CheckSiteCriteria(const openrtb3::Site* site, const openrtb25::Site* site25,
                                         qvgetad::CandidateList ads, qvrule::PassOptions options = {});

}  // namespace qvsite_target
