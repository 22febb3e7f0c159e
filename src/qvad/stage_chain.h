// The stage chain: the one place that knows the order of a bid pipeline's stages, for both OpenRTB versions.
//
// For one media kind of one impression or item: the ad search; when it found ads, the targeting driver, the
// source filter, the request-extension filter (OpenRTB 3.0 requests that carry an extension) and the metric
// filter (an impression or item with a metric list, never native), each on the list the previous one kept.
// Whatever a stage throws is caught here: "Error occured : " <failure> " Recovered from panic" is logged and that
// stage hands on an empty list, so the kind makes no bid and the rest of the request goes on.
#pragma once

#include "qvgetad/candidate_list.h"
#include "qvgetad/stage.h"
#include "qvgetad/stage_input.h"

namespace qvad {

qvgetad::CandidateList RunStageChain(const qvgetad::Stages& stages, const qvgetad::StageInput& in) noexcept;

}  // namespace qvad
