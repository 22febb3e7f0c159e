/*
 * Supplies the OpenRTB 2.5 rules that the shared pipeline body is instantiated with, and the 2.5
 * entry points, which only forward to those templates. Rules25 is built once per answer from the
 * BidRun. That fixes whether the caller is the exchange named kRubicon and which notice URLs all
 * its bids reuse. For each asked kind the body calls MakeBid, which fills ids, price and sizes,
 * builds banner or native markup or a VAST document, then attaches notices and markup in either
 * the Rubicon shape or the standard one.
 */
#include "qvad/pipeline25.h"

#include "qvad/pipeline_body.h"
#include "qvmarkup/markup_banner.h"
#include "qvmarkup/markup_native.h"
#include "qvmarkup/notice_urls.h"

namespace qvad {
namespace {

using qvgetad::MediaKind;

// Matched exactly against the dsp_name detail; any other spelling gets the standard answer shape.
constexpr std::string_view kRubicon = "Rubicon Project";

// What makes a 2.5 answer its own (pipeline_body.h).
class Rules25 {
 public:
  using Request = openrtb25::BidRequest;
  using Unit = openrtb25::Impression;
  using SeatBid = openrtb25::SeatBid;
  using Bid = openrtb25::Bid;
  using MainExt = openrtb25::MainExt;
  static constexpr OpenRtbVersion kVersion = OpenRtbVersion::k25;

  // Every 2.5 request passes here, whatever signature the account holds.
  static bool SignatureHolds(const Request&, const qvrequest::RequestDetails&) { return true; }  // none in 2.5
  // With no user object this gives null, and the viewer then gets a fresh cookie id.
  static const std::string* BuyerUid(const Request& req) { return req.User ? &req.User->BuyerUID : nullptr; }
  static const qvjson::List<Unit>& Units(const Request& req) { return req.Imp; }
  // The array order is the bid order within an impression; an impression with several kinds can
  // add several bids to one seat.
  static std::array<std::pair<MediaKind, bool>, 4> Kinds(const Unit& imp) {
    return {{{MediaKind::kBanner, imp.Banner.has_value()},
             {MediaKind::kVideo, imp.Video.has_value()},
             {MediaKind::kAudio, imp.Audio.has_value()},
             {MediaKind::kNative, imp.Native.has_value()}}};
  }
  static int64_t AuctionType(const Request& req) { return req.AuctionType; }
  static double Floor(const qvgetad::GetAd& ad, const Unit& imp) { return BidFloor25(ad, imp); }

  // The notice URLs depend only on the answer, so they are built once here rather than per bid.
  explicit Rules25(const BidRun& run)
      : run_(run),
        rubicon_(run.details.Text(qvrequest::keys::kDspName) == kRubicon),
        notices_(qvmarkup::MakeNoticeUrls25(run.parts.bases, run.parts.notice_secret, run.resID)) {}

  bool AnswerCarriesExt() const { return !rubicon_; }

  std::optional<Bid> MakeBid(MediaKind kind, const qvgetad::GetAd& ad, double price, const qvgetad::StageInput& input,
                             const Unit& imp) const {
    namespace keys = qvrequest::keys;
    Bid bid;
    // Each bid gets its own random id.
    bid.ID = qvextrafunc::RandToken(8);
    bid.ImpID = imp.ID;
    bid.Price = price;
    bid.AdID = std::to_string(ad.Ad_id);
    bid.AdvDomain = run_.adomain;
    // The campaign id carries the ad's placement id, not a campaign.
    bid.CampaignID = std::to_string(ad.Placement_id);
    bid.CreativeID = bid.AdID;
    bid.DealID = ad.BidDealId();
    std::string adm;
    std::optional<openrtb25::Admobject> admobject;
    if (kind == MediaKind::kBanner || kind == MediaKind::kNative) {
      // Video and audio bids carry no size of their own.
      bid.W = ad.Width;
      bid.H = ad.Height;
      const qvmarkup::MarkupAd markup_ad = MarkupAdOf(ad);
      const qvmarkup::ViewerUrls urls = run_.Urls(markup_ad);
      const std::string& dmp_pixel = run_.details.Text(keys::kDmpPixel);
      if (kind == MediaKind::kBanner) {
        adm = qvmarkup::BannerMarkup25(run_.parts.bases, markup_ad, urls, dmp_pixel,
                                       run_.details.Text(keys::kWebResponseType));
        if (adm.empty()) return std::nullopt;  // a storage type without markup: no bid
      } else {
        // A native object with only "requestobj" is answered from the assets of that one.
        const auto& native = *imp.Native;
        // Prefers `request`; when neither object is set, the static empty list gives a native
        // object without assets.
        const auto& format = native.Request ? native.Request : native.RequestObj;
        static const qvjson::List<openrtb25::Asset> kNoAssets;
        admobject =
            qvmarkup::NativeObject25(run_.parts.bases, markup_ad, urls, format ? format->Asset : kNoAssets, dmp_pixel);
        // Rubicon takes the native object itself as admobject, so no markup text is encoded.
        if (!rubicon_) adm = JsonOf(*admobject);
      }
    } else {
      VastDocument vast = run_.Vast(ad, input, price);
      if (vast.xml.empty()) return std::nullopt;  // no document, no bid
      adm = std::move(vast.xml);
      // Only a skippable value of exactly 1 sets an attribute; otherwise Attr stays unset.
      if (vast.skippable == 1) bid.Attr = {16};
    }
    if (rubicon_) {
      // Rubicon gets a win notice only on video bids and never gets a loss notice.
      if (kind == MediaKind::kVideo) bid.NURL = notices_.win;
      // Without an impression id macro: each bid's own impression id is written into its URL.
      bid.BURL = qvmarkup::ShortBillingNoticeUrl(run_.parts.bases, run_.parts.notice_secret, run_.resID, imp.ID,
                                                 qvmarkup::kAuctionPrice);
      if (kind == MediaKind::kNative) {
        bid.Admobject = std::move(admobject);
      } else {
        bid.AdMarkup = std::move(adm);
      }
    } else {
      bid.NURL = notices_.win;
      bid.BURL = notices_.billing;
      bid.LURL = notices_.loss;
      bid.AdMarkup = std::move(adm);
      // The standard bid's ext holds only the ad's revenue type, as JSON text.
      bid.Ext = qvjson::RawJson(JsonOf(openrtb25::BidExt{ad.Revenue_type}));
    }
    return bid;
  }

 private:
  const BidRun& run_;
  const bool rubicon_;
  const qvmarkup::NoticeUrls notices_;
};

}  // namespace

// Uses the impression's own floor and floor currency.
double BidFloor25(const qvgetad::GetAd& ad, const openrtb25::Impression& imp) {
  return BidFloor(ad, imp.BidFloor, imp.BidFloorCurrency);
}

ResponseArray Dsp_adprocessing25(openrtb25::BidRequest& req, qvrequest::RequestDetails& req_details,
                                 const PipelineParts& parts, AfterAnswer& after) {
  return RunBidPipeline<Rules25>(req, req_details, parts, after);
}

BidStart BeginBid25(openrtb25::BidRequest& req, qvrequest::RequestDetails& req_details, const PipelineParts& parts,
                    AfterAnswer& after, ResponseArray& answer, RecordingBid& bid, std::function<void()> recorded) {
  return BeginBidPipeline<Rules25>(req, req_details, parts, after, answer, bid, std::move(recorded));
}

ResponseArray FinishBid25(openrtb25::BidRequest& req, qvrequest::RequestDetails& req_details,
                          const PipelineParts& parts, RecordingBid& bid, AfterAnswer& after) {
  return AnswerRecorded<Rules25>(req, req_details, parts, bid, after);
}

std::optional<ResponseArray> TryFinishBid25(openrtb25::BidRequest& req, qvrequest::RequestDetails& req_details,
                                            const PipelineParts& parts, RecordingBid& bid, AfterAnswer& after) {
  return TryAnswerRecorded<Rules25>(req, req_details, parts, bid, after);
}

}  // namespace qvad
