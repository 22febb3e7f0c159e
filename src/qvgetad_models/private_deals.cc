/*
 * Implements the private-deal filter in three forms built on ForEachMatchedDeal: for a record the
 * caller owns, for one record shared in a CandidateList, and over a whole list through the shared
 * form.
 */
#include "qvgetad_models/private_deals.h"

#include <utility>

#include "qvextrafunc/number.h"

namespace qvgetad_models {

// The last piece, with no comma after it, is compared too: "a,b" holds "b", and "a," holds an
// empty id.
bool HasDealId(std::string_view deal_ids, std::string_view id) {
  while (true) {
    size_t comma = deal_ids.find(',');
    if (deal_ids.substr(0, comma) == id) return true;
    if (comma == std::string_view::npos) return false;
    deal_ids.remove_prefix(comma + 1);
  }
}

void ForEachMatchedDeal(const qvgetad::GetAd& ad, const RequestDeals& deals,
                        const std::function<void(std::string_view, double)>& match) {
  // Parsed once per ad; the comparison is strict, so a price equal to the floor does not match.
  const double price = qvextrafunc::StringToFloat(ad.Revenue);
  deals.ForEach([&](std::string_view id, double floor) {
    if (price > floor && HasDealId(ad.Deal_id, id)) match(id, floor);
  });
}

namespace {

void MarkDeal(qvgetad::GetAd& copy, std::string_view id, double floor) {
  copy.Matched_deal.emplace(id);
  copy.Matched_deal_floor = floor;
}

}  // namespace

void PrivateDealFilter(qvgetad::GetAd&& ad, int8_t is_pmp, const RequestDeals& deals, qvgetad::AdRecords& out) {
  if (is_pmp != 1) {
    out.push_back(std::move(ad));
    return;
  }
  // The copy for a match is made when the next match shows up; the last match takes the record itself.
  std::string_view pending;
  double pending_floor = 0;
  bool matched = false;
  ForEachMatchedDeal(ad, deals, [&](std::string_view id, double floor) {
    // ad is still unmarked here, so each copy carries only the deal pending before it; n matches
    // make n-1 copies and one move.
    if (matched) MarkDeal(out.emplace_back(ad), pending, pending_floor);
    pending = id;
    pending_floor = floor;
    matched = true;
  });
  if (matched) {
    MarkDeal(ad, pending, pending_floor);
    out.push_back(std::move(ad));
  }
}

void PrivateDealFilter(const qvgetad::CandidateList& source, size_t i, int8_t is_pmp, const RequestDeals& deals,
                       qvgetad::CandidateList::Builder& out) {
  if (is_pmp != 1) {
    out.Share(i);
    return;
  }
  const qvgetad::GetAd& ad = source[i];
  // The shared record itself is never changed; an ad that matches no deal adds nothing.
  ForEachMatchedDeal(ad, deals, [&](std::string_view id, double floor) { MarkDeal(out.Add(ad), id, floor); });
}

qvgetad::CandidateList PrivateDealFilter(qvgetad::CandidateList ads, int8_t is_pmp, const RequestDeals& deals) {
  if (is_pmp != 1) return ads;
  qvgetad::CandidateList::Builder kept(ads);
  for (size_t i = 0; i < ads.size(); ++i) PrivateDealFilter(ads, i, is_pmp, deals, kept);
  return std::move(kept).Finish();
}

}  // namespace qvgetad_models
