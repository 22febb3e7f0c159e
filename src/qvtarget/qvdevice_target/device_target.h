// The device family's pass: the device and geo rules of every candidate's limitation over the request's device.
//
// Takes the 3.0 device when given, else the 2.5 one (a caller gives one of them). Keeps the ads whose campaign's
// device and geo calls all hold, in their order; calls of other families pass. Country codes are converted
// through `codes` (once per code and pass). Never throws; failures reject only their campaign (qvrule/pass.h).
#pragma once

#include "openrtb/openrtb25/device.h"
#include "openrtb/openrtb3/device.h"
#include "qvgetad/candidate_list.h"
#include "qvrule/pass.h"
#include "qvtables/country_codes.h"

namespace qvdevice_target {

void CheckDeviceCriteria(const openrtb3::Device* device, const openrtb25::Device* device25, qvrule::CandidateView& ads,
                         const qvtables::CountryCodes& codes, qvrule::PassOptions options = {});

// The same over a whole list.
qvgetad::CandidateList CheckDeviceCriteria(const openrtb3::Device* device, const openrtb25::Device* device25,
                                           qvgetad::CandidateList ads, const qvtables::CountryCodes& codes,
                                           qvrule::PassOptions options = {});

}  // namespace qvdevice_target
