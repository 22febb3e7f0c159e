// The OpenRTB 2.5 bid pipeline: one validated request in, exactly one response map out.
//
// Dsp_adprocessing25 identifies the calling exchange, records the request, resolves the viewer's cookie id and
// cookie-sync preference, runs the stage chain of every media kind of every impression, picks and prices one ad
// per kind, builds the bids and returns the map. Whatever must follow the answer (storing the response record,
// then logging the map; the no-account answer is logged too, never recorded) is handed to the background
// executor before it returns. When the account store fails the failure is logged and the answer is "nbr" 1
// alone. A failure after the request was recorded is caught: the answer then carries "nbr" 1 and the seat bids
// finished so far.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "openrtb/openrtb25/bid_request.h"
#include "openrtb/openrtb25/response.h"
#include "qvad/own_urls.h"
#include "qvad/response_array.h"
#include "qvgetad/candidate_list.h"
#include "qvrequest/request_details.h"

namespace qvad {

struct ExchangeAccount {
  int64_t id = 0;  // 0: no account matched
  std::string dmp_pixel;
  std::string web_response_type;
  std::string video_response_type;
  std::string digital_signature;
  // Set when the store could not be asked: then nothing is known about the caller. Holds the store's error
  // text, which never carries the caller's key.
  std::optional<std::string> store_failure;
};

struct RecordedRequest {
  bool ok = false;
  std::string resID;                    // the bid id
  std::shared_ptr<const void> stored;   // what the store needs to record the response beside the request
};

// What the VAST builder gives a video or audio bid.
struct VastDocument {
  std::string xml;        // empty: the kind makes no bid
  int64_t skippable = 0;  // 1 when the ad can be skipped
};

enum class MediaKind { kBanner, kVideo, kAudio, kNative };

// What the pipeline calls beyond itself. The live set talks to MySQL, Redis and MongoDB; tests replace parts.
struct Pipeline25Parts {
  UrlBases bases;             // from the public host name
  std::string notice_secret;  // signs the billing and loss notice URLs
  std::function<ExchangeAccount(const std::string& dsp_name, const std::string& key)> account;
  std::function<RecordedRequest(int64_t dsp_id, const openrtb25::BidRequest&)> record_request;
  // A fresh bid id for an answer that is not recorded (unknown exchange).
  std::function<std::string()> unrecorded_bid_id;
  // (adid, campaignid) preferred for this viewer, both 0 when none.
  std::function<std::pair<int64_t, int64_t>(const std::string& cookieid)> cookie_sync;
  // The ad search of one media kind for one impression.
  std::function<qvgetad::CandidateList(MediaKind, const openrtb25::Impression&, const qvrequest::RequestDetails&)>
      search;
  // Targeting, source filter and metric filter; each only drops ads.
  std::function<qvgetad::CandidateList(qvgetad::CandidateList, const openrtb25::BidRequest&,
                                       const qvrequest::RequestDetails&)>
      targeting;
  std::function<qvgetad::CandidateList(qvgetad::CandidateList, const openrtb25::BidRequest&,
                                       const qvrequest::RequestDetails&)>
      source_filter;
  std::function<qvgetad::CandidateList(qvgetad::CandidateList, const openrtb25::Impression&)> metric_filter;
  // The VAST document of a video or audio bid.
  std::function<VastDocument(MediaKind, const qvgetad::GetAd&, const openrtb25::Impression&,
                             const qvrequest::RequestDetails&, const std::string& resID, const std::string& cookieid)>
      vast;
  // Stores the response record; false when it could not be stored.
  std::function<bool(const RecordedRequest&, int64_t dsp_id, int64_t ad_id, const std::string& response_json)>
      record_response;
  // Runs work after the answer (the background executor in the process).
  std::function<void(std::function<void()>)> after_answer;
};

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
MarkupAd MarkupAdOf(const qvgetad::GetAd& ad);

// The ad to bid: the last one matching the viewer's cookie-sync preference when both ids are set, else the
// first. `ads` must not be empty.
const qvgetad::GetAd& ChooseAd(const qvgetad::CandidateList& ads, int64_t sync_adid, int64_t sync_campaignid);

qvad::ResponseArray Dsp_adprocessing25(openrtb25::BidRequest& req, qvrequest::RequestDetails& req_details,
                                       const Pipeline25Parts& parts);

}  // namespace qvad
