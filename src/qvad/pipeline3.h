// The OpenRTB 3.0 bid pipeline: one validated request in, exactly one response map out.
//
// Dsp_adprocessing runs the body both pipelines share (pipeline_body.h) over the request's items, with what 3.0
// adds: before anything is recorded the request's `source`.`ds` must equal the exchange account's digital
// signature (compared in constant time, neither ever logged; an absent source counts as an empty one), else
// "Digital Signature Not Match" is logged and the answer is {"nbr":1} alone. The media kinds of an item come
// from its `spec`.`placement`, bid in the order banner (a display with `displayfmt`), native (a display with
// `nativefmt`), video, audio; an item without a placement gets an empty seat bid. Every bid carries the 3.0
// notice URLs, the TIMESTAMP and CLICKURL macros and its creative under `media`; the answer always carries
// "ext", whatever the exchange.
#pragma once

#include <functional>
#include <optional>

#include "openrtb/openrtb3/request.h"
#include "qvad/after_answer.h"
#include "qvad/pipeline_parts.h"
#include "qvad/recording_bid.h"
#include "qvad/response_array.h"
#include "qvgetad/getad.h"
#include "qvrequest/request_details.h"

namespace qvad {

// The floor a bid on `ad` in `item` must meet (bid_choice.h, BidFloor).
double BidFloor3(const qvgetad::GetAd& ad, const openrtb3::Item& item);

// `parts` must be complete (every pointer set).
ResponseArray Dsp_adprocessing(openrtb3::Request& req, qvrequest::RequestDetails& req_details,
                               const PipelineParts& parts, AfterAnswer& after);

// The same in two halves (recording_bid.h): begun where no store may be waited for, finished where one may.
BidStart BeginBid3(openrtb3::Request& req, qvrequest::RequestDetails& req_details, const PipelineParts& parts,
                   AfterAnswer& after, ResponseArray& answer, RecordingBid& bid, std::function<void()> recorded);
ResponseArray FinishBid3(openrtb3::Request& req, qvrequest::RequestDetails& req_details, const PipelineParts& parts,
                         RecordingBid& bid, AfterAnswer& after);
// FinishBid3 tried where no store may be waited for (pipeline_body.h, TryAnswerRecorded): nothing when it would
// have asked one, and then FinishBid3 is still to be called.
std::optional<ResponseArray> TryFinishBid3(openrtb3::Request& req, qvrequest::RequestDetails& req_details,
                                           const PipelineParts& parts, RecordingBid& bid, AfterAnswer& after);

}  // namespace qvad
