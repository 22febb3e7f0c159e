/*
 * Supplies the OpenRTB 3.0 rules that the shared pipeline body is instantiated with, and the 3.0
 * entry points, which only forward to those templates. Rules3 checks the digital signature, reads
 * the media kinds from each item's placement and, once per answer, builds the 3.0 notice URLs.
 * MakeBid first builds the creative under media: a display result, or a video or audio result from
 * a VAST document. It returns early when a kind yields nothing, and only then fills the bid's ids,
 * price, notices and macros.
 */
#include "qvad/pipeline3.h"

#include <ctime>

#include "qvad/pipeline_body.h"
#include "qvextrafunc/text.h"
#include "qvmarkup/markup_banner.h"
#include "qvmarkup/markup_native.h"
#include "qvmarkup/notice_urls.h"

namespace qvad {
namespace {

using qvgetad::MediaKind;

// What makes a 3.0 answer its own (pipeline_body.h).
class Rules3 {
 public:
  using Request = openrtb3::Request;
  using Unit = openrtb3::Item;
  using SeatBid = openrtb3::SeatBid;
  using Bid = openrtb3::Bid;
  using MainExt = openrtb3::MainExt;
  static constexpr OpenRtbVersion kVersion = OpenRtbVersion::k30;

  static bool SignatureHolds(const Request& req, const qvrequest::RequestDetails& details) {
    // Static, so the reference chosen for a request without a source stays valid after the call.
    static const std::string kNone;
    return qvextrafunc::SameSecret(details.Text(qvrequest::keys::kDigitalSignature),
                                   req.Source ? req.Source->DS : kNone);
  }
  static const std::string* BuyerUid(const Request& req) {
    return req.Context.User ? &req.Context.User->BuyerUID : nullptr;
  }
  static const qvjson::List<Unit>& Units(const Request& req) { return req.Item; }
  // Without a placement every kind is unasked, which leaves the item's seat empty; banner needs
  // displayfmt present and native needs a nativefmt, both inside a display.
  static std::array<std::pair<MediaKind, bool>, 4> Kinds(const Unit& item) {
    const openrtb3::Placement* p = item.PlacementOf();
    const openrtb3::Display* display = p && p->Display ? &*p->Display : nullptr;
    return {{{MediaKind::kBanner, display && display->Displayfmt.present()},
             {MediaKind::kNative, display && display->Nativefmt.has_value()},
             {MediaKind::kVideo, p && p->Video.has_value()},
             {MediaKind::kAudio, p && p->Audio.has_value()}}};
  }
  static int64_t AuctionType(const Request& req) { return req.AT; }
  static double Floor(const qvgetad::GetAd& ad, const Unit& item) { return BidFloor3(ad, item); }

  explicit Rules3(const BidRun& run)
      : run_(run), notices_(qvmarkup::MakeNoticeUrls(run.parts.bases, run.parts.notice_secret, run.resID)) {}

  bool AnswerCarriesExt() const { return true; }

  // Kinds() asked for `kind` only when the item's placement holds its part.
  std::optional<Bid> MakeBid(MediaKind kind, const qvgetad::GetAd& ad, double price, const qvgetad::StageInput& input,
                             const Unit& item) const {
    // The placement parts read below are the ones Kinds found set for this kind.
    const openrtb3::Placement& placement = *item.PlacementOf();
    const qvmarkup::MarkupAd markup_ad = MarkupAdOf(ad);
    const qvmarkup::ViewerUrls urls = run_.Urls(markup_ad);

    Bid bid;
    bid.Media.emplace();
    openrtb3::Media& media = *bid.Media;
    openrtb3::Ad& creative = media.Ad.emplace();
    creative.ID = std::to_string(ad.Ad_id);
    creative.Adomain = run_.adomain;
    // Every creative is given the fixed language "en".
    creative.Lang = "en";
    switch (kind) {
      case MediaKind::kBanner:
      case MediaKind::kNative: {
        openrtb3::DisplayRes& display = media.Display.emplace();
        // The display result repeats the placement display's ctype.
        display.Ctype = placement.Display->Ctype;
        if (kind == MediaKind::kBanner) {
          display.Adm = qvmarkup::BannerMarkup(run_.parts.bases, markup_ad, urls);
          if (display.Adm.empty()) return std::nullopt;  // a storage type without markup: no bid
        } else {
          // Native assets follow the nativefmt that Kinds checked was present.
          display.Native =
              qvmarkup::NativeObject(run_.parts.bases, markup_ad, urls, placement.Display->Nativefmt->Asset);
        }
        break;
      }
      case MediaKind::kVideo:
      case MediaKind::kAudio: {
        VastDocument vast = run_.Vast(ad, input, price);
        if (vast.xml.empty()) return std::nullopt;  // no document, no bid
        const bool video = kind == MediaKind::kVideo;
        // One result type serves both kinds; only the member for this kind is set.
        openrtb3::VideoRes& res = video ? media.Video.emplace() : media.Audio.emplace();
        res.Dur = ad.Vast_video_duration.Valid ? ad.Vast_video_duration.Int64 : 0;  // 0: left out
        res.Adm = std::move(vast.xml);
        res.Ctype = video ? placement.Video->Ctype : placement.Audio->Ctype;
        // In 3.0 the skippable attribute goes on the creative, not on the bid.
        if (vast.skippable == 1) creative.Attr = {16};
        break;
      }
    }

    // Filled only after the switch, so a kind that makes no bid returns before a token is drawn.
    bid.ID = qvextrafunc::RandToken(8);
    bid.Item = item.ID;
    bid.Price = price;
    bid.Deal = ad.BidDealId();
    // CID carries the ad's placement id, and MID repeats the creative's id.
    bid.CID = std::to_string(ad.Placement_id);
    bid.MID = creative.ID;
    bid.NURL = notices_.win;
    bid.BURL = notices_.billing;
    bid.LURL = notices_.loss;
    // TIMESTAMP is the build time from std::time as decimal text; CLICKURL is this viewer's click
    // URL for the ad.
    bid.Macro = {openrtb3::Macro{"TIMESTAMP", std::to_string(std::time(nullptr)), {}},
                 openrtb3::Macro{"CLICKURL", urls.click, {}}};
    return bid;
  }

 private:
  const BidRun& run_;
  const qvmarkup::NoticeUrls notices_;
};

}  // namespace

// Uses the item's own floor and floor currency.
double BidFloor3(const qvgetad::GetAd& ad, const openrtb3::Item& item) { return BidFloor(ad, item.Flr, item.FlrCur); }

// The 3.0 entry point carries no version suffix, unlike Dsp_adprocessing25.
ResponseArray Dsp_adprocessing(openrtb3::Request& req, qvrequest::RequestDetails& req_details,
                               const PipelineParts& parts, AfterAnswer& after) {
  return RunBidPipeline<Rules3>(req, req_details, parts, after);
}

BidStart BeginBid3(openrtb3::Request& req, qvrequest::RequestDetails& req_details, const PipelineParts& parts,
                   AfterAnswer& after, ResponseArray& answer, RecordingBid& bid, std::function<void()> recorded) {
  return BeginBidPipeline<Rules3>(req, req_details, parts, after, answer, bid, std::move(recorded));
}

ResponseArray FinishBid3(openrtb3::Request& req, qvrequest::RequestDetails& req_details, const PipelineParts& parts,
                         RecordingBid& bid, AfterAnswer& after) {
  return AnswerRecorded<Rules3>(req, req_details, parts, bid, after);
}

std::optional<ResponseArray> TryFinishBid3(openrtb3::Request& req, qvrequest::RequestDetails& req_details,
                                           const PipelineParts& parts, RecordingBid& bid, AfterAnswer& after) {
  return TryAnswerRecorded<Rules3>(req, req_details, parts, bid, after);
}

}  // namespace qvad
