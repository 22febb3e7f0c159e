#include "qvgetad_models/private_deals.h"

#include <utility>

#include "qvextrafunc/number.h"

namespace qvgetad_models {

bool HasDealId(std::string_view deal_ids, std::string_view id) {
  while (true) {
    size_t comma = deal_ids.find(',');
    if (deal_ids.substr(0, comma) == id) return true;
    if (comma == std::string_view::npos) return false;
    deal_ids.remove_prefix(comma + 1);
  }
}

void PrivateDealFilter(qvgetad::GetAd&& ad, int8_t is_pmp, const RequestDeals& deals, qvgetad::CandidateList& out) {
  if (is_pmp != 1) {
    out.push_back(std::move(ad));
    return;
  }
  const double price = qvextrafunc::StringToFloat(ad.Revenue);
  // The copy for a match is made when the next match shows up; the last match takes the record itself.
  std::string_view pending;
  double pending_floor = 0;
  bool matched = false;
  deals.ForEach([&](std::string_view id, double floor) {
    if (!(price > floor) || !HasDealId(ad.Deal_id, id)) return;
    if (matched) {
      qvgetad::GetAd& copy = out.emplace_back(ad);
      copy.Matched_deal.emplace(pending);
      copy.Matched_deal_floor = pending_floor;
    }
    pending = id;
    pending_floor = floor;
    matched = true;
  });
  if (matched) {
    ad.Matched_deal.emplace(pending);
    ad.Matched_deal_floor = pending_floor;
    out.push_back(std::move(ad));
  }
}

qvgetad::CandidateList PrivateDealFilter(qvgetad::CandidateList ads, int8_t is_pmp, const RequestDeals& deals) {
  if (is_pmp != 1) return ads;
  qvgetad::CandidateList kept;
  for (qvgetad::GetAd& ad : ads) PrivateDealFilter(std::move(ad), is_pmp, deals, kept);
  return kept;
}

}  // namespace qvgetad_models
