#include "qvad/pipeline25.h"

#include <algorithm>

#include "json/encode.h"
#include "qvad/identify_exchange.h"
#include "qvad/stage_chain.h"
#include "qvextrafunc/number.h"
#include "qvextrafunc/random.h"
#include "qvlogger/log.h"
#include "qvlogger/recovered_failure.h"
#include "qvmarkup/markup_banner.h"
#include "qvmarkup/markup_native.h"
#include "qvmarkup/notice_urls.h"
#include "qvrequest/keys.h"

namespace qvad {
namespace {

using qvgetad::MediaKind;

constexpr std::string_view kRubicon = "Rubicon Project";

template <typename Record>
std::string JsonOf(const Record& record) {
  std::string json;
  auto status = qvjson::Encode(record, json);
  if (status != qvjson::EncodeStatus::kOk) QV_LOG("Error ", qvjson::DescribeEncodeStatus(status));
  return json;
}

std::string AdvertiserDomain(const std::string& host) { return host.substr(0, host.find(':')); }

}  // namespace

std::optional<double> BidPrice(const qvgetad::GetAd& ad, int64_t at, double floor) {
  const double revenue = qvextrafunc::StringToFloat(ad.Revenue);  // what the advertiser pays: the cap
  double price = revenue;
  if (at != 1 && !ad.SecondRevenue.String.empty()) {
    price = qvextrafunc::StringToFloat(ad.SecondRevenue.String) + 0.01;
  }
  if (floor > 0) {
    if (revenue < floor) return std::nullopt;  // the exchange would throw a lower bid away
    price = std::max(price, floor + 0.01);
  }
  return std::min(price, revenue);
}

double BidFloor25(const qvgetad::GetAd& ad, const openrtb25::Impression& imp) {
  if (ad.Matched_deal) return ad.Matched_deal_floor;
  const bool in_dollars = imp.BidFloorCurrency.empty() || imp.BidFloorCurrency == "USD";
  return in_dollars ? imp.BidFloor : 0;
}

std::string SeatText(const qvgetad::GetAd& ad) {
  std::string seat = ad.Clientname;
  for (char& c : seat) {
    if (c == ' ') c = '_';
  }
  return seat + "_" + std::to_string(ad.Clientid);
}

qvmarkup::MarkupAd MarkupAdOf(const qvgetad::GetAd& ad) {
  qvmarkup::MarkupAd m;
  m.Ad_id = ad.Ad_id;
  m.Placement_id = ad.Placement_id;
  m.Storagetype = ad.Storagetype;
  m.Url = ad.Url;
  m.Filename = ad.Filename;
  m.Icon_image = ad.Icon_image;
  m.Width = ad.Width;
  m.Height = ad.Height;
  m.Htmltemplate = ad.Htmltemplate;
  m.Bannertext = ad.Bannertext;
  m.Title = ad.Title;
  m.Data_objects = ad.Data_objects ? &*ad.Data_objects : nullptr;
  return m;
}

const qvgetad::GetAd& ChooseAd(const qvgetad::CandidateList& ads, int64_t sync_adid, int64_t sync_campaignid) {
  if (sync_adid != 0 && sync_campaignid != 0) {
    for (size_t i = ads.size(); i-- > 0;) {
      if (ads[i].Ad_id == sync_adid && ads[i].Placement_id == sync_campaignid) return ads[i];
    }
  }
  return ads.front();
}

ResponseArray Dsp_adprocessing25(openrtb25::BidRequest& req, qvrequest::RequestDetails& req_details,
                                 const PipelineParts& parts, AfterAnswer& after) {
  namespace keys = qvrequest::keys;
  const std::string dsp_name = req_details.Text(keys::kDspName);
  ExchangeAccount account = IdentifyExchange(*parts.store, req_details);

  ResponseArray map;
  if (account.store_failure) {
    // Nothing is known about the caller: no answer that looks like an unknown exchange.
    QV_LOG("Exchange account not read from MySQL:", *account.store_failure);
    map.SetInt("nbr", 1);
    return map;
  }
  if (account.id == 0) {
    // An unknown caller gets the no-account answer, which is logged but leaves no trace in the store.
    map.SetText("id", parts.store->UnrecordedBidId(OpenRtbVersion::k25));
    map.SetInt("nbr", 8);
    map.SetJson("seatbid", "null");
    after.Set(nullptr, 0, 0, map.ToJson());
    return map;
  }

  std::shared_ptr<const RecordedRequest> recorded = parts.store->RecordRequest(account.id, req);
  if (!recorded) {
    QV_LOG("Request not inserted in Mongodb");
    map.SetInt("nbr", 1);
    return map;
  }
  const std::string& resID = recorded->BidId();

  std::vector<openrtb25::SeatBid> seatbidArr;
  int64_t AD_ID = 0;
  try {
    const qvjson::List<std::string> adomain{AdvertiserDomain(req_details.Text(keys::kHost))};
    std::string cookieid;
    int64_t syncAdid = 0, syncCampaignid = 0;
    if (req.User && !req.User->BuyerUID.empty()) {
      cookieid = req.User->BuyerUID;
      const SyncPreference preference = parts.store->CookieSync(cookieid);
      syncAdid = preference.adid;
      syncCampaignid = preference.campaignid;
    } else {
      cookieid = qvextrafunc::RandToken(18);
    }
    const bool rubicon = dsp_name == kRubicon;
    const qvmarkup::NoticeUrls notices = qvmarkup::MakeNoticeUrls25(parts.bases, parts.notice_secret, resID);
    const std::string short_burl =
        rubicon ? qvmarkup::ShortBillingNoticeUrl25(parts.bases, parts.notice_secret, resID) : std::string();
    const std::string& dmp_pixel = req_details.Text(keys::kDmpPixel);

    for (const auto& imp : req.Imp) {
      openrtb25::SeatBid seat;
      const std::pair<MediaKind, bool> kinds[] = {{MediaKind::kBanner, imp.Banner.has_value()},
                                                  {MediaKind::kVideo, imp.Video.has_value()},
                                                  {MediaKind::kAudio, imp.Audio.has_value()},
                                                  {MediaKind::kNative, imp.Native.has_value()}};
      for (auto [kind, asked] : kinds) {
        if (!asked) continue;
        const qvgetad::StageInput input(kind, req, imp, req_details);
        qvgetad::CandidateList ads = RunStageChain(*parts.stages, input);
        if (ads.empty()) continue;
        const qvgetad::GetAd& ad = ChooseAd(ads, syncAdid, syncCampaignid);
        const std::optional<double> price = BidPrice(ad, req.AuctionType, BidFloor25(ad, imp));
        if (!price) continue;  // the ad cannot meet the floor

        openrtb25::Bid bid;
        bid.ID = qvextrafunc::RandToken(8);
        bid.ImpID = imp.ID;
        bid.Price = *price;
        bid.AdID = std::to_string(ad.Ad_id);
        bid.AdvDomain = adomain;
        bid.CampaignID = std::to_string(ad.Placement_id);
        bid.CreativeID = bid.AdID;
        bid.DealID = ad.BidDealId();
        if (kind == MediaKind::kBanner || kind == MediaKind::kNative) {
          // Video and audio bids carry no size of their own.
          bid.W = ad.Width;
          bid.H = ad.Height;
        }
        std::string adm;
        std::optional<openrtb25::Admobject> admobject;
        if (kind == MediaKind::kBanner || kind == MediaKind::kNative) {
          const qvmarkup::MarkupAd markup_ad = MarkupAdOf(ad);
          const qvmarkup::ViewerUrls urls = qvmarkup::MakeViewerUrls(parts.bases, markup_ad, resID, cookieid);
          if (kind == MediaKind::kBanner) {
            adm = qvmarkup::BannerMarkup25(parts.bases, markup_ad, urls, dmp_pixel,
                                           req_details.Text(keys::kWebResponseType));
            if (adm.empty()) continue;  // a storage type without markup: no bid
          } else {
            // A native object with only "requestobj" is answered from the assets of that one.
            const auto& native = *imp.Native;
            const auto& format = native.Request ? native.Request : native.RequestObj;
            static const qvjson::List<openrtb25::Asset> kNoAssets;
            admobject =
                qvmarkup::NativeObject25(parts.bases, markup_ad, urls, format ? format->Asset : kNoAssets, dmp_pixel);
            if (!rubicon) adm = JsonOf(*admobject);
          }
        } else {
          VastDocument vast = parts.vast->Build(ad, input, resID, cookieid);
          if (vast.xml.empty()) continue;  // no document, no bid
          adm = std::move(vast.xml);
          if (vast.skippable == 1) bid.Attr = {16};
        }
        if (rubicon) {
          if (kind == MediaKind::kVideo) bid.NURL = notices.win;
          bid.BURL = short_burl;
          if (kind == MediaKind::kNative) {
            bid.Admobject = std::move(admobject);
          } else {
            bid.AdMarkup = std::move(adm);
          }
        } else {
          bid.NURL = notices.win;
          bid.BURL = notices.billing;
          bid.LURL = notices.loss;
          bid.AdMarkup = std::move(adm);
          bid.Ext = qvjson::RawJson(JsonOf(openrtb25::BidExt{ad.Revenue_type}));
        }
        seat.Seat = SeatText(ad);
        AD_ID = ad.Ad_id;  // the response record names the last ad bid in the whole answer
        seat.Bid.push_back(std::move(bid));
      }
      seatbidArr.push_back(std::move(seat));
    }

    map.SetText("id", resID);
    map.SetText("bidid", resID);
    map.SetText("cur", "USD");
    map.SetJson("seatbid", JsonOf(seatbidArr));
    if (!rubicon) map.SetJson("ext", JsonOf(openrtb25::MainExt{req_details.Text(keys::kDmpPixel)}));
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
  after.Set(any_bid ? std::move(recorded) : nullptr, account.id, AD_ID, map.ToJson());
  return map;
}

}  // namespace qvad
