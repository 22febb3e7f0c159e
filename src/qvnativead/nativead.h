// The native stages of the bid pipelines: the candidate native ads of one native impression (OpenRTB 2.5) or
// display placement (3.0), from its native request summary (native_request.h).
//
// Each returns the list of the native search (qvgetad_models/native_search.h) for the native storage type and
// never throws. A failed search is logged (its error text alone) and gives an empty list, as does any other
// failure (logged as "Error occured : " ... " Recovered from panic"). The exchange id is the one the pipeline
// identified the caller by (its "dsp_id").
#pragma once

#include <cstdint>

#include "json/list.h"
#include "openrtb/openrtb25/pmp.h"
#include "openrtb/openrtb3/item.h"
#include "qvgetad/candidate_list.h"
#include "qvgetad_models/nativefmt.h"

namespace qvnativead {

// For the item's private flag and 3.0 deals.
qvgetad::CandidateList GetNativeads(const qvgetad_models::NativeFmt& nativefmt, int64_t dsp_ids, int8_t pmp,
                                    const qvjson::List<openrtb3::Deal>& deals) noexcept;

// For the impression's private flag and 2.5 deals.
qvgetad::CandidateList GetNativeads25(const qvgetad_models::NativeFmt& nativefmt, int64_t dsp_ids, int8_t pmp,
                                      const qvjson::List<openrtb25::Deal>& deals) noexcept;

}  // namespace qvnativead
