// The audience family's pass: the audience rule of every candidate's limitation over the viewer's "dmp" cookie
// id, for either version.
//
// Keeps the ads whose campaign's audience calls all hold, in their order; calls of other families pass. Never
// throws; failures reject only their campaign (qvrule/pass.h).
#pragma once

#include <string_view>

#include "qvgetad/candidate_list.h"
#include "qvrule/pass.h"
#include "qvtarget/qvaudience_target/segment_files.h"

namespace qvaudience_target {

void CheckAudienceCriteria(std::string_view cookie, qvrule::CandidateView& ads, const SegmentFiles& files,
                           qvrule::PassOptions options = {});

// The same over a whole list.
qvgetad::CandidateList CheckAudienceCriteria(std::string_view cookie, qvgetad::CandidateList ads,
                                             const SegmentFiles& files, qvrule::PassOptions options = {});

}  // namespace qvaudience_target
