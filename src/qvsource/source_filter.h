// The source filter of both bid pipelines: narrows a candidate list by the request's `source` object.
//
// For a 3.0 source, the source rules run when `fd` is 0, or 1 with a transaction id; with any other `fd` the list
// passes them unevaluated. Then, whatever `fd` and `tid` hold, the list is emptied when the source's digital
// signature `ds` differs from the calling exchange account's (compared in constant time; neither is logged). For
// a 2.5 source the rules run when `fd` is 0 or a transaction id is given. Without a source the list passes.
//
// The rules' pass keeps no campaign memo: every ad is judged by its own limitation text. Kept ads stay in their
// order; nothing throws (failures reject only their ad, qvrule/pass.h).
#pragma once

#include <string_view>

#include "openrtb/openrtb25/bid_request.h"
#include "openrtb/openrtb3/request.h"
#include "qvgetad/candidate_list.h"
#include "qvrequest/request_details.h"
#include "qvrule/pass.h"

namespace qvsource {

using qvgetad::CandidateList;

// One pass of the source rules over `ads`, reading the 3.0 source when given, else the 2.5 one.
void CheckSourceCriteria(const openrtb3::Source* source, const openrtb25::Source* source25, qvrule::CandidateView& ads);
CandidateList CheckSourceCriteria(const openrtb3::Source* source, const openrtb25::Source* source25, CandidateList ads);

// The stage: `account_signature` is the digital signature of the calling exchange's account.
CandidateList GetSourceObj(CandidateList ads, const openrtb3::Source* source, const openrtb25::Source* source25,
                           std::string_view account_signature);

// The stage over the request of either version (the other is null), the account's signature read from the
// request details ("DS", written by the pipeline; absent reads as empty).
CandidateList SourceFilter(CandidateList ads, const openrtb3::Request* req, const openrtb25::BidRequest* req25,
                           const qvrequest::RequestDetails& details);

}  // namespace qvsource
