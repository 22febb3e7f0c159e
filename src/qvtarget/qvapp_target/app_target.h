// The app family's pass: the app rules of every candidate's limitation over the request's app.
//
// Takes the 3.0 app when given, else the 2.5 one (a caller gives one of them). Keeps the ads whose campaign's
// app calls all hold, in their order; calls of other families pass. Never throws; failures reject only their
// campaign (qvrule/pass.h).
#pragma once

#include "openrtb/openrtb25/inventory.h"
#include "openrtb/openrtb3/inventory.h"
#include "qvgetad/candidate_list.h"
#include "qvrule/pass.h"

namespace qvapp_target {

void CheckAppCriteria(const openrtb3::App* app, const openrtb25::App* app25, qvrule::CandidateView& ads,
                      qvrule::PassOptions options = {});

// The same over a whole list.
qvgetad::CandidateList CheckAppCriteria(const openrtb3::App* app, const openrtb25::App* app25,
                                        qvgetad::CandidateList ads, qvrule::PassOptions options = {});

}  // namespace qvapp_target
