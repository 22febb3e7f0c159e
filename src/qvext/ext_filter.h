// The request-extension filter of the 3.0 bid pipeline, run when the request carries an `ext` object.
//
// Decodes the extension afresh for every call (ext_record.h) and keeps the ads whose limitation text holds for
// the extension rules (commander.h), each ad judged by its own text (no campaign memo). Kept ads stay in their
// order; nothing throws (failures reject only their ad, qvrule/pass.h).
#pragma once

#include <string_view>

#include "openrtb/openrtb3/request.h"
#include "qvext/adstxt.h"
#include "qvgetad/candidate_list.h"

namespace qvext {

using qvgetad::CandidateList;

// `req` is the request's `ext` as received (raw JSON).
CandidateList CheckReqExtCriteria(CandidateList ads, std::string_view req, const AdsTxtFiles& files);

// The stage over a 3.0 request; a request without an extension (or none) passes the list unchanged.
CandidateList ExtensionFilter(CandidateList ads, const openrtb3::Request* req, const AdsTxtFiles& files);

}  // namespace qvext
