// The OpenRTB 2.5 bid pipeline: one validated request in, exactly one response map out.
//
// Dsp_adprocessing25 runs the body both pipelines share (pipeline_body.h: exchange, request record, cookie-sync
// preference, stage chains, ad choice and price, answer, failure guard, the work after the answer) over the
// request's impressions, with the 2.5 bids: banner, video, audio and native in that order per impression, the
// 2.5 markup and notice URLs, the bid's "ext", and the variant of the exchange named "Rubicon Project" (no "ext"
// in the answer or its bids, no win or loss notice but on video, the short billing notice, native as
// "admobject").
#pragma once

#include <functional>
#include <optional>

#include "openrtb/openrtb25/bid_request.h"
#include "qvad/after_answer.h"
#include "qvad/pipeline_parts.h"
#include "qvad/recording_bid.h"
#include "qvad/response_array.h"
#include "qvgetad/getad.h"
#include "qvrequest/request_details.h"

namespace qvad {

// The floor a bid on `ad` in `imp` must meet (bid_choice.h, BidFloor).
double BidFloor25(const qvgetad::GetAd& ad, const openrtb25::Impression& imp);

// `parts` must be complete (every pointer set).
ResponseArray Dsp_adprocessing25(openrtb25::BidRequest& req, qvrequest::RequestDetails& req_details,
                                 const PipelineParts& parts, AfterAnswer& after);

// The same in two halves (recording_bid.h): begun where no store may be waited for, finished where one may.
BidStart BeginBid25(openrtb25::BidRequest& req, qvrequest::RequestDetails& req_details, const PipelineParts& parts,
                    AfterAnswer& after, ResponseArray& answer, RecordingBid& bid, std::function<void()> recorded);
ResponseArray FinishBid25(openrtb25::BidRequest& req, qvrequest::RequestDetails& req_details,
                          const PipelineParts& parts, RecordingBid& bid, AfterAnswer& after);
// FinishBid25 tried where no store may be waited for (pipeline_body.h, TryAnswerRecorded): nothing when it would
// have asked one, and then FinishBid25 is still to be called.
std::optional<ResponseArray> TryFinishBid25(openrtb25::BidRequest& req, qvrequest::RequestDetails& req_details,
                                            const PipelineParts& parts, RecordingBid& bid, AfterAnswer& after);

}  // namespace qvad
