// The segment family's pass: the segment rules of every candidate's limitation over one segment of the
// request's user data (the driver runs one pass per segment).
//
// Reads each of the 3.0 segment's fields when it is not empty, else the 2.5 segment's. Keeps the ads whose
// campaign's segment calls all hold, in their order; calls of other families pass. Never throws; failures
// reject only their campaign (qvrule/pass.h).
#pragma once

#include <string_view>
#include <utility>

#include "openrtb/openrtb25/data.h"
#include "qvgetad/candidate_list.h"
#include "qvrule/pass.h"

namespace qvsegment_target {

void CheckSegmentCriteria(const openrtb25::Segment* segment, const openrtb25::Segment* segment25,
                          qvrule::CandidateView& ads, qvrule::PassOptions options = {});

// The same over a whole list.
qvgetad::CandidateList CheckSegmentCriteria(const openrtb25::Segment* segment, const openrtb25::Segment* segment25,
                                            qvgetad::CandidateList ads, qvrule::PassOptions options = {});

// All that a pass reads of its segment: two segments with the same key give the same verdicts.
inline std::pair<std::string_view, std::string_view> VerdictKey(const openrtb25::Segment& segment) {
  return {segment.Name, segment.Value};
}

}  // namespace qvsegment_target
