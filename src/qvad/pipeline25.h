// The OpenRTB 2.5 bid pipeline: one validated request in, exactly one response map out.
//
// Dsp_adprocessing25 identifies the calling exchange, records the request, resolves the viewer's cookie id and
// cookie-sync preference, runs the stage chain (stage_chain.h) of every media kind of every impression, picks
// and prices one ad per kind, builds the bids and returns the map. What must follow the answer (storing the
// response record, then logging the map; the no-account answer is logged too, never recorded) is left in `after`
// for the caller to start once the answer is written. When the account store fails the failure is logged and the
// answer is "nbr" 1 alone. A failure after the request was recorded is caught: the answer then carries "nbr" 1
// and the seat bids finished so far.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "openrtb/openrtb25/bid_request.h"
#include "qvad/after_answer.h"
#include "qvad/pipeline_parts.h"
#include "qvad/response_array.h"
#include "qvgetad/candidate_list.h"
#include "qvmarkup/markup_ad.h"
#include "qvrequest/request_details.h"

namespace qvad {

// The price of a bid for `ad` in an auction of type `at` that must meet `floor` (0 or less: no floor). First
// price bids the ad's revenue; otherwise the second revenue plus 0.01 when it has a text. A floor raises the
// price to at least floor + 0.01. Never above the ad's revenue; none at all when the revenue is below the floor
// (the ad then makes no bid).
std::optional<double> BidPrice(const qvgetad::GetAd& ad, int64_t at, double floor);

// The floor a bid on `ad` in `imp` must meet: for a private-deal copy its matched deal's floor; else the
// impression's floor when it is in US dollars or names no currency; 0 when there is none.
double BidFloor25(const qvgetad::GetAd& ad, const openrtb25::Impression& imp);

// "Blue Sky", 12 -> "Blue_Sky_12".
std::string SeatText(const qvgetad::GetAd& ad);

// The values of `ad` that its markup and URLs are made of; views `ad`.
qvmarkup::MarkupAd MarkupAdOf(const qvgetad::GetAd& ad);

// The ad to bid: the last one matching the viewer's cookie-sync preference when both ids are set, else the
// first. `ads` must not be empty.
const qvgetad::GetAd& ChooseAd(const qvgetad::CandidateList& ads, int64_t sync_adid, int64_t sync_campaignid);

// `parts` must be complete (every pointer set).
ResponseArray Dsp_adprocessing25(openrtb25::BidRequest& req, qvrequest::RequestDetails& req_details,
                                 const PipelineParts& parts, AfterAnswer& after);

}  // namespace qvad
