// The targeting stage of both bid pipelines: the rule-family passes over one impression's (item's) candidates.
//
// Runs, one after the other and each on the list the previous one kept: the audience pass when the viewer's
// "dmp" cookie is not empty; then for a 3.0 request (used whenever given) the device, site, app and user passes
// as their objects are present, after the user pass one data pass per element of its data followed by one
// segment pass per segment of that element, then the DOOH, regulations and restrictions passes (the latter
// whenever the context holds restrictions); for a 2.5 request the device, site, app, user (with its data and
// segments), regulations passes, and the restrictions pass when one of bcat, badv and bapp has an entry. Stops as
// soon as the list is empty.
//
// Work that could not change a verdict is left out: a family's pass does not run when no candidate's limitation
// could be rejected in it (no call of the family, no malformed call, not a text of separators alone), and a data
// (segment) pass does not run again for an element equal in all it reads to one met before in the request (its
// name; a segment's name and value), since it would keep every ad the first one kept. Returns the kept ads in their
// order (the records shared, never copied, whatever the number of passes); never throws (every pass keeps its own
// failures).
#pragma once

#include <string_view>

#include "openrtb/openrtb25/bid_request.h"
#include "openrtb/openrtb3/request.h"
#include "qvgetad/candidate_list.h"
#include "qvrequest/request_details.h"
#include "qvtarget/family_passes.h"

namespace qvtarget {

using qvgetad::CandidateList;

CandidateList Targeting(CandidateList ads, const openrtb3::Request* req, const openrtb25::BidRequest* req25,
                        std::string_view cookie, const FamilyPasses& passes);

// The same, with the cookie taken from the "cookie" entry of `details`.
CandidateList Targeting(CandidateList ads, const openrtb25::BidRequest* req25, const openrtb3::Request* req,
                        const qvrequest::RequestDetails& details, const FamilyPasses& passes);

}  // namespace qvtarget
