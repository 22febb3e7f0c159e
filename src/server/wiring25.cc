/*
 * Assembles the OpenRTB 2.5 pipeline's parts as a set of callables: account lookup, request and
 * response records in MongoDB, a bid id for unrecorded requests, the cookie-sync preference from
 * Redis, and banner search. Targeting, the filters and the VAST step pass the ads through or
 * return an empty document. After-answer work is posted to the background executor. A recorded
 * request carries its saved form as a shared pointer, which record_response casts back to a
 * Saved25.
 */
#include "qvad/live_parts25.h"

#include <chrono>

#include "json/raw_json.h"
#include "qvad/background.h"
#include "qvad/cookie_sync.h"
#include "qvbannerad/bannerad.h"
#include "qvextrafunc/dsp_account.h"
#include "qvmongo/bid_id.h"
#include "qvmongo/object_id.h"
#include "qvmongo/save25.h"
#include "qvmongo/stamp.h"

namespace qvad {
namespace {

using Saved25 = qvmongo::SavedRequest<qvmongo::SerializeRequestData25>;

qvgetad::CandidateList PassOn(qvgetad::CandidateList ads, const openrtb25::BidRequest&,
                              const qvrequest::RequestDetails&) {
  return ads;
}

}  // namespace

Pipeline25Parts LiveParts25(const settings::ServerSettings& config, const qvredis::RedisClient& cache) {
  Pipeline25Parts parts;
  parts.bases = UrlBases::ForHost(config.public_host);
  parts.notice_secret = config.notice_secret;

  parts.account = [](const std::string& name, const std::string& key) {
    qvextrafunc::valueEx found = qvextrafunc::GetDspId(name, key, 0);
    return ExchangeAccount{found.Dsp_id, found.Dmp_pixel, found.WebResponseType, found.VideoResponseType, found.DS};
  };
  parts.record_request = [](int64_t dsp_id, const openrtb25::BidRequest& req) {
    auto saved = std::make_shared<Saved25>(qvmongo::MongoSaveRequest25(dsp_id, req));
    RecordedRequest recorded;
    recorded.ok = saved->ok;
    recorded.resID = saved->responseId;
    recorded.stored = std::move(saved);
    return recorded;
  };
  parts.unrecorded_bid_id = [] {
    std::string stamp = qvmongo::tableSuffix(qvmongo::LocalTime(std::chrono::system_clock::now()));
    return qvmongo::MakeResponseId("25", qvmongo::ObjectId::New(), stamp);
  };
  parts.cookie_sync = [&cache](const std::string& cookieid) {
    Ccookie preference = CookieSyncPreference(cache, cookieid);
    return std::pair<int64_t, int64_t>(preference.Adid, preference.Campaignid);
  };
  parts.search = [&cache](MediaKind kind, const openrtb25::Impression& imp, const qvrequest::RequestDetails& details) {
    // Only a banner impression that carries a banner object is searched; every other kind gets an
    // empty list.
    if (kind != MediaKind::kBanner || !imp.Banner) return qvgetad::CandidateList{};  // other searches come later
    static const qvjson::List<openrtb25::Deal> kNoDeals;
    // Without a Pmp object the auction counts as not private (0) and the deal list is the static
    // empty one, so the reference below always binds to a list that outlives the call.
    const int8_t private_auction = imp.Pmp ? imp.Pmp->Private : 0;
    const auto& deals = imp.Pmp ? imp.Pmp->Deals : kNoDeals;
    return qvbannerad::GetBannerads25(*imp.Banner, details.Int("dsp_id"), private_auction, deals, cache);
  };
  parts.targeting = PassOn;
  parts.source_filter = PassOn;
  parts.metric_filter = [](qvgetad::CandidateList ads, const openrtb25::Impression&) { return ads; };
  parts.vast = [](MediaKind, const qvgetad::GetAd&, const openrtb25::Impression&, const qvrequest::RequestDetails&,
                  const std::string&, const std::string&) { return VastDocument{}; };
  parts.record_response = [](const RecordedRequest& recorded, int64_t dsp_id, int64_t ad_id,
                             const std::string& response_json) {
    // Valid only for a record made by record_request above, whose stored pointer holds a Saved25.
    // The response is saved under that request's response id and object id.
    const auto& saved = *static_cast<const Saved25*>(recorded.stored.get());
    return qvmongo::MongoSaveResponse25(saved.responseId, saved.objid, dsp_id, ad_id, saved.reqData,
                                        qvjson::RawJson(response_json));
  };
  parts.after_answer = [](std::function<void()> work) { Background().Post(std::move(work)); };
  return parts;
}

}  // namespace qvad
