// The video stages of the bid pipelines: the candidate video ads of one video impression (OpenRTB 2.5) or video
// placement (3.0), through the video search (qvgetad_models/vast_search.h).
//
// Each returns the search's list and never throws. A failed search logs its error text alone (the 2.5 stage
// also writes "Error" and the error to standard output) and gives an empty list, as does any other failure
// (logged as "Error occured : " ... " Recovered from panic"). `dsp_ids` is the calling exchange's account id.
#pragma once

#include <cstdint>

#include "json/list.h"
#include "openrtb/openrtb25/media.h"
#include "openrtb/openrtb25/pmp.h"
#include "openrtb/openrtb3/item.h"
#include "openrtb/openrtb3/placement.h"
#include "qvgetad/candidate_list.h"

namespace qvvideoad {

qvgetad::CandidateList GetVideoads(const openrtb3::Video& video, int64_t dsp_ids, int8_t pmp,
                                   const qvjson::List<openrtb3::Deal>& deals) noexcept;

qvgetad::CandidateList GetVideoads25(const openrtb25::Video& video, int64_t dsp_ids, int8_t pmp,
                                     const qvjson::List<openrtb25::Deal>& deals) noexcept;

}  // namespace qvvideoad
