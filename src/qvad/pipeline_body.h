// The one body of both bid pipelines (pipeline25.h, pipeline3.h). Every step the two versions share is written
// here once: the exchange lookup, the request record, the cookie id and cookie-sync preference, the stage chain
// of every media kind of every impression or item, the ad choice, the price, the seat text, the response map,
// the failure guard and the work that follows the answer. What differs between the versions comes from a
// `Rules` type of the version's own (pipeline25.cc, pipeline3.cc):
//
//   using Request, Unit (impression or item), SeatBid, Bid, MainExt;  static constexpr OpenRtbVersion kVersion;
//   static bool SignatureHolds(const Request&, const RequestDetails&)  the request may be recorded and bid on
//   static const std::string* BuyerUid(const Request&)               null or empty: no buyer id
//   static const auto& Units(const Request&)                         impressions or items, in request order
//   static std::array<std::pair<MediaKind, bool>, 4> Kinds(const Unit&)  the kinds in bid order, asked or not
//   static int64_t AuctionType(const Request&);  static double Floor(const GetAd&, const Unit&)
//   explicit Rules(const BidRun&)                                    per answer: what every bid shares
//   std::optional<Bid> MakeBid(MediaKind, const GetAd&, double price, const StageInput&, const Unit&) const
//                                                                    nullopt: the kind makes no bid
//   bool AnswerCarriesExt() const                                    the answer's "ext" member
//
// Answers: an account store failure or a signature that does not hold gets {"nbr":1} alone, logged and not
// recorded; an unknown exchange the no-account answer ("nbr" 8, a fresh bid id), logged but not recorded; a
// request that cannot be recorded {"nbr":1} alone. Once the request is recorded, a failure of the run is caught
// ("Error occured : " ... " Recovered from panic") and answered with "nbr" 1 and the seat bids finished so far.
// The work after the answer (response record when some bid was made, then the log line of the map) is left in
// `after`.
//
// RunBidPipeline runs it all on a thread that may wait for the stores. BeginBidPipeline and AnswerRecorded are
// the same steps in two halves (recording_bid.h), for a caller that must not wait: the first ends where the
// request record goes to the store, the second starts once it is stored or has failed.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "json/list.h"
#include "qvad/after_answer.h"
#include "qvad/bid_choice.h"
#include "qvad/identify_exchange.h"
#include "qvad/json_text.h"
#include "qvad/pipeline_parts.h"
#include "qvad/recording_bid.h"
#include "qvad/response_array.h"
#include "qvad/stage_chain.h"
#include "qvextrafunc/random.h"
#include "qvextrafunc/refuse_store_calls.h"
#include "qvlogger/log.h"
#include "qvlogger/recovered_failure.h"
#include "qvmarkup/own_urls.h"
#include "qvrequest/keys.h"
#include "qvrequest/request_details.h"

namespace qvad {

// What every bid of one answer shares.
struct BidRun {
  const PipelineParts& parts;
  const qvrequest::RequestDetails& details;
  const std::string& resID;           // the bid id
  std::string cookieid;               // the viewer's: the buyer id, or a fresh token
  qvjson::List<std::string> adomain;  // the caller's host without its port

  qvmarkup::ViewerUrls Urls(const qvmarkup::MarkupAd& ad) const {
    return qvmarkup::MakeViewerUrls(parts.bases, parts.notice_secret, ad, resID, cookieid);
  }
  // The VAST document of a video or audio bid at `price`; an empty one makes no bid.
  VastDocument Vast(const qvgetad::GetAd& ad, const qvgetad::StageInput& in, double price) const {
    return parts.vast->Build(ad, in, resID, cookieid, price);
  }
};

// The answers given before anything is recorded, for the caller's `account`; nothing when the request is to be
// recorded and bid on.
template <typename Rules>
std::optional<ResponseArray> AnswerBeforeRecording(const ExchangeAccount& account, const typename Rules::Request& req,
                                                   const qvrequest::RequestDetails& req_details,
                                                   const PipelineParts& parts, AfterAnswer& after) {
  ResponseArray map;
  if (account.store_failure) {
    // Nothing is known about the caller: no answer that looks like an unknown exchange.
    QV_LOG("Exchange account not read from MySQL:", *account.store_failure);
    map.SetInt("nbr", 1);
    return map;
  }
  if (!Rules::SignatureHolds(req, req_details)) {
    QV_LOG("Digital Signature Not Match");
    map.SetInt("nbr", 1);
    return map;
  }
  if (account.id == 0) {
    // An unknown caller gets the no-account answer, which is logged but leaves no trace in the store. Why, for the
    // exchange's operator: the name alone, never the key.
    const std::string& dsp_name = req_details.Text(qvrequest::keys::kDspName);
    if (dsp_name.empty() || req_details.Text(qvrequest::keys::kKey).empty()) {
      QV_LOG("Bid request refused: the query names no exchange (dsp) or no key (secret_key)");
    } else if (account.name_known) {
      QV_LOG("Bid request refused: wrong secret_key for the exchange", dsp_name);
    } else {
      QV_LOG("Bid request refused: no active exchange account is named", dsp_name);
    }
    map.SetText("id", parts.store->UnrecordedBidId(Rules::kVersion));
    map.SetInt("nbr", 8);
    map.SetJson("seatbid", "null");
    after.Set(nullptr, 0, 0, map.ToJson());
    return map;
  }
  return std::nullopt;
}

// The longest buyer id taken as the viewer's cookie id. The cookie-sync table holds 255 characters, so a longer
// one can never have a preference; and the cookie id goes into every bid's URLs, where one of the 16 KiB a JSON
// text may hold would multiply a request of a few hundred bytes into an answer of tens of megabytes.
inline constexpr size_t kMaxCookieIdBytes = 255;

// The viewer whose preference the request asks for: its buyer id; null when it has none or one too long to be a
// cookie id (the bid then gets a fresh one, as without a buyer id).
template <typename Rules>
const std::string* PreferenceViewer(const typename Rules::Request& req) {
  const std::string* buyeruid = Rules::BuyerUid(req);
  return buyeruid && !buyeruid->empty() && buyeruid->size() <= kMaxCookieIdBytes ? buyeruid : nullptr;
}

// The answer of a request whose record has been stored or has failed (`bid`).
template <typename Rules>
ResponseArray AnswerRecorded(typename Rules::Request& req, qvrequest::RequestDetails& req_details,
                             const PipelineParts& parts, RecordingBid& bid, AfterAnswer& after) {
  namespace keys = qvrequest::keys;
  ResponseArray map;
  std::shared_ptr<const RecordedRequest> recorded = bid.recorded;
  if (!recorded) {
    bid.preference.reset();  // dropped here, where waiting for its read to end is allowed
    QV_LOG("Request not inserted in Mongodb");
    map.SetInt("nbr", 1);
    return map;
  }
  const std::string& resID = recorded->BidId();

  std::vector<typename Rules::SeatBid> seatbidArr;
  int64_t AD_ID = 0;
  try {
    const std::string& host = req_details.Text(keys::kHost);
    BidRun run{parts, req_details, resID, {}, {host.substr(0, host.find(':'))}};
    SyncPreference preference;
    if (bid.preference_taken || bid.preference) {
      run.cookieid = *Rules::BuyerUid(req);
      preference = bid.preference_taken ? *bid.preference_taken : bid.preference->Take();
    } else {
      run.cookieid = qvextrafunc::RandToken(18);
    }
    const Rules rules(run);

    for (const auto& unit : Rules::Units(req)) {
      if (qvextrafunc::RefuseStoreCalls::RefusedHere()) break;  // a tried answer that is bound to be dropped
      typename Rules::SeatBid seat;
      for (auto [kind, asked] : Rules::Kinds(unit)) {
        if (!asked) continue;
        const qvgetad::StageInput input(kind, req, unit, req_details);
        qvgetad::CandidateList ads = RunStageChain(*parts.stages, input);
        if (ads.empty()) continue;
        const qvgetad::GetAd& ad = ChooseAd(ads, preference.adid, preference.campaignid);
        const std::optional<double> price = BidPrice(ad, Rules::AuctionType(req), Rules::Floor(ad, unit));
        if (!price) continue;  // the ad cannot meet the floor
        std::optional<typename Rules::Bid> made = rules.MakeBid(kind, ad, *price, input, unit);
        if (!made) continue;
        seat.Seat = SeatText(ad);
        AD_ID = ad.Ad_id;  // the response record names the last ad bid in the whole answer
        seat.Bid.push_back(std::move(*made));
      }
      seatbidArr.push_back(std::move(seat));
    }

    map.SetText("id", resID);
    map.SetText("bidid", resID);
    map.SetText("cur", "USD");
    map.SetJson("seatbid", JsonOf(seatbidArr));
    if (rules.AnswerCarriesExt())
      map.SetJson("ext", JsonOf(typename Rules::MainExt{req_details.Text(keys::kDmpPixel)}));
  } catch (...) {
    qvlogger::LogCurrentFailure();
    ResponseArray failed;
    failed.SetText("id", resID);
    failed.SetInt("nbr", 1);
    failed.SetJson("seatbid", seatbidArr.empty() ? std::string("null") : JsonOf(seatbidArr));
    return failed;
  }

  bool any_bid = false;
  for (const auto& seat : seatbidArr) any_bid = any_bid || !seat.Bid.empty();
  after.Set(any_bid ? std::move(recorded) : nullptr, bid.dsp_id, AD_ID, map.ToJson());
  return map;
}

// AnswerRecorded tried where no store may be waited for (an I/O thread): the answer when everything it needs is
// in the process already, its log lines written and `after` set as AnswerRecorded leaves them. Nothing when
// some part of it would have asked a store: then what it made is dropped, its lines unwritten, `after` and `bid`
// as they were but for the preference, which it may have taken, and AnswerRecorded is still to be called where
// waiting is allowed. A request that asks for a kind whose search always asks the stores is not tried.
template <typename Rules>
std::optional<ResponseArray> TryAnswerRecorded(typename Rules::Request& req, qvrequest::RequestDetails& req_details,
                                               const PipelineParts& parts, RecordingBid& bid, AfterAnswer& after) {
  for (const auto& unit : Rules::Units(req)) {
    for (auto [kind, asked] : Rules::Kinds(unit)) {
      if (asked && parts.stages->SearchAlwaysAsksStores(kind)) return std::nullopt;
    }
  }
  if (bid.preference) {
    // Taken only when its read is back and found it: waiting for the read, or asking its table, would block.
    bid.preference_taken = bid.preference->TakeIfAtHand();
    if (!bid.preference_taken) return std::nullopt;
    bid.preference.reset();
  }
  qvlogger::HeldLines lines;
  qvextrafunc::RefuseStoreCalls refusing;
  AfterAnswer tried;
  ResponseArray map = AnswerRecorded<Rules>(req, req_details, parts, bid, tried);
  if (refusing.Refused()) return std::nullopt;
  lines.Release();
  after = std::move(tried);
  return map;
}

// The whole pipeline on a thread that may wait for the stores.
template <typename Rules>
ResponseArray RunBidPipeline(typename Rules::Request& req, qvrequest::RequestDetails& req_details,
                             const PipelineParts& parts, AfterAnswer& after) {
  const ExchangeAccount account = IdentifyExchange(*parts.store, req_details);
  if (auto answer = AnswerBeforeRecording<Rules>(account, req, req_details, parts, after)) return std::move(*answer);
  // The preference read goes out before the request record is stored and comes back while the record is, so
  // the two round trips cost one wait. Dropped unread when the request is not recorded.
  RecordingBid bid{account.id, nullptr, nullptr, std::nullopt};
  if (const std::string* viewer = PreferenceViewer<Rules>(req)) {
    bid.preference = parts.store->StartCookieSync(*viewer, nullptr);
  }
  bid.recorded = parts.store->RecordRequest(account.id, req);
  return AnswerRecorded<Rules>(req, req_details, parts, bid, after);
}

// What the first half waits for before the second may start: the record's outcome and, when the request has a
// viewer, the preference read back. The last to come runs `then`.
class RecordingArrivals {
 public:
  RecordingArrivals(bool reads_preference, std::function<void()> then)
      : awaited_(reads_preference ? 2 : 1), then_(std::move(then)) {}

  void Recorded() { Arrive(); }
  // Once, however often it is called: a read that could not even start counts as back.
  void PreferenceBack() {
    if (!preference_back_.exchange(true, std::memory_order_relaxed)) Arrive();
  }

 private:
  void Arrive() {
    if (awaited_.fetch_sub(1, std::memory_order_acq_rel) == 1) then_();
  }

  std::atomic<int> awaited_;
  std::atomic<bool> preference_back_{false};
  const std::function<void()> then_;
};

// The pipeline as far as it goes without waiting for a store (BidStart): the account known without a round
// trip, the answers before recording, and the request record and preference read set going. Once it is
// recording, `bid` is filled in and `recorded` runs once, on any thread (possibly before this returns), when the
// record's outcome is in and the preference read is back; the rest is AnswerRecorded, where waiting is allowed
// (or TryAnswerRecorded first). `bid` must stay put until then.
template <typename Rules>
BidStart BeginBidPipeline(typename Rules::Request& req, qvrequest::RequestDetails& req_details,
                          const PipelineParts& parts, AfterAnswer& after, ResponseArray& answer, RecordingBid& bid,
                          std::function<void()> recorded) {
  const std::optional<ExchangeAccount> account = IdentifyKnownExchange(*parts.store, req_details);
  if (!account) return BidStart::kMustWait;
  if (auto early = AnswerBeforeRecording<Rules>(*account, req, req_details, parts, after)) {
    answer = std::move(*early);
    return BidStart::kAnswered;
  }
  bid = RecordingBid{account->id, nullptr, nullptr, std::nullopt};
  // The preference read goes out with the request record, when the record's group leaves for the store: the
  // reads of a whole group then go to the cache in one round trip, which comes back while the records are stored.
  const std::string* viewer = PreferenceViewer<Rules>(req);
  auto arrivals = std::make_shared<RecordingArrivals>(viewer != nullptr, std::move(recorded));
  BidStore::Departing read_preference;
  if (viewer) {
    read_preference = [&bid, store = parts.store, viewer = *viewer, arrivals] {
      auto back = [arrivals] { arrivals->PreferenceBack(); };
      try {
        bid.preference = store->StartCookieSync(viewer, back);
      } catch (...) {
        back();
        throw;
      }
    };
  }
  parts.store->StartRecordRequest(
      account->id, req,
      [&bid, arrivals](std::unique_ptr<RecordedRequest> stored) {
        bid.recorded = std::move(stored);
        arrivals->Recorded();
      },
      std::move(read_preference));
  return BidStart::kRecording;
}

}  // namespace qvad
