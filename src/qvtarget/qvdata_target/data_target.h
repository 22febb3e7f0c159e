// The data family's pass: the data rule of every candidate's limitation over one data element of the request's
// user (the driver runs one pass per element).
//
// Reads the 3.0 element's name when it is not empty, else the 2.5 element's. Keeps the ads whose campaign's data
// calls all hold, in their order; calls of other families pass. Never throws; failures reject only their
// campaign (qvrule/pass.h).
#pragma once

#include <string_view>

#include "openrtb/openrtb25/data.h"
#include "qvgetad/candidate_list.h"
#include "qvrule/pass.h"

namespace qvdata_target {

void CheckDataCriteria(const openrtb25::Data* data, const openrtb25::Data* data25, qvrule::CandidateView& ads,
                       qvrule::PassOptions options = {});

// The same over a whole list.
qvgetad::CandidateList CheckDataCriteria(const openrtb25::Data* data, const openrtb25::Data* data25,
                                         qvgetad::CandidateList ads, qvrule::PassOptions options = {});

// All that a pass reads of its element: two elements with the same key give the same verdicts.
inline std::string_view VerdictKey(const openrtb25::Data& element) { return element.Name; }

}  // namespace qvdata_target
