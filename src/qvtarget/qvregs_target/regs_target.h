// The regulation family's pass: the COPPA rule of every candidate's limitation over the request's regulations.
//
// Takes the 3.0 regulations when given, else the 2.5 ones. Keeps the ads whose campaign's regulation calls all
// hold, in their order; calls of other families pass. Never throws; failures reject only their campaign
// (qvrule/pass.h).
#pragma once

#include "openrtb/openrtb25/bid_request.h"
#include "openrtb/openrtb3/context.h"
#include "qvgetad/candidate_list.h"
#include "qvrule/pass.h"

namespace qvregs_target {

void CheckRegsCriteria(const openrtb3::Regulations* regs, const openrtb25::Regulations* regs25,
                       qvrule::CandidateView& ads, qvrule::PassOptions options = {});

// The same over a whole list.
qvgetad::CandidateList CheckRegsCriteria(const openrtb3::Regulations* regs, const openrtb25::Regulations* regs25,
                                         qvgetad::CandidateList ads, qvrule::PassOptions options = {});

}  // namespace qvregs_target
