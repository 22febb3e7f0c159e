// The audio stages of the bid pipelines: the candidate audio ads of one audio impression (OpenRTB 2.5) or audio
// placement (3.0), through the audio search (qvgetad_models/vast_search.h).
//
// Each returns the search's list and never throws. A failed search logs its error text alone and gives an
// empty list, as does any other failure (logged as "Error occured : " ... " Recovered from panic").
#pragma once

#include <cstdint>

#include "json/list.h"
#include "openrtb/openrtb25/media.h"
#include "openrtb/openrtb25/pmp.h"
#include "openrtb/openrtb3/item.h"
#include "openrtb/openrtb3/placement.h"
#include "qvgetad/candidate_list.h"

namespace qvaudioad {

// The extension beyond the maximum duration is the placement's "maxextended", not AdCOM's "maxext".
qvgetad::CandidateList GetAudioads(const openrtb3::Audio& audio, int64_t dsp_ids, int8_t pmp,
                                   const qvjson::List<openrtb3::Deal>& deals) noexcept;

qvgetad::CandidateList GetAudioads25(const openrtb25::Audio& audio, int64_t dsp_ids, int8_t pmp,
                                     const qvjson::List<openrtb25::Deal>& deals) noexcept;

}  // namespace qvaudioad
