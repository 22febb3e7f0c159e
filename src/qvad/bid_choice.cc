/*
 * Turns a candidate ad into bid terms: which ad to bid, the floor, the price, the seat text and
 * the markup fields.
 */
#include "qvad/bid_choice.h"

#include <algorithm>
#include <cmath>

#include "qvextrafunc/number.h"

namespace qvad {

const qvgetad::GetAd& ChooseAd(const qvgetad::CandidateList& ads, int64_t sync_adid, int64_t sync_campaignid) {
  // When both sync ids are set, the scan runs from the end, so the last candidate matching both
  // wins. Otherwise, or with no match, the first is used, so ads must not be empty.
  if (sync_adid != 0 && sync_campaignid != 0) {
    for (size_t i = ads.size(); i-- > 0;) {
      if (ads[i].Ad_id == sync_adid && ads[i].Placement_id == sync_campaignid) return ads[i];
    }
  }
  return ads.front();
}

double BidFloor(const qvgetad::GetAd& ad, double floor, std::string_view currency) {
  if (ad.Matched_deal) return ad.Matched_deal_floor;
  // A floor in any other currency becomes 0, so no floor applies.
  const bool in_dollars = currency.empty() || currency == "USD";
  return in_dollars ? floor : 0;
}

std::optional<double> BidPrice(const qvgetad::GetAd& ad, int64_t at, double floor) {
  const double revenue = qvextrafunc::StringToFloat(ad.Revenue);  // what the advertiser pays: the cap
  double price = revenue;
  if (at != 1 && !ad.SecondRevenue.String.empty()) {
    price = qvextrafunc::StringToFloat(ad.SecondRevenue.String) + 0.01;
  }
  // Example: revenue 2.00, second revenue 1.20, at 2, floor 1.50. The price starts at 1.21, is
  // raised to 1.51 and stays under the 2.00 cap, so it is 1.51.
  if (floor > 0) {
    if (revenue < floor) return std::nullopt;  // the exchange would throw a lower bid away
    price = std::max(price, floor + 0.01);
  }
  price = std::min(price, revenue);
  // A revenue that is NULL, 0 or no number would bid nothing for the impression: no bid at all.
  if (!std::isfinite(price) || price <= 0) return std::nullopt;
  return price;
}

std::string SeatText(const qvgetad::GetAd& ad) {
  std::string seat = ad.Clientname;
  for (char& c : seat) {
    if (c == ' ') c = '_';
  }
  // Example: Clientname "a b" with Clientid 7 gives "a_b_7".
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

}  // namespace qvad
