// The private-deal filter that every ad search applies to every record it builds.
//
// With the private flag 1 an ad enters the candidate list once for every request deal it matches: the deal's id
// is one of the ids of the ad's `Deal_id` (cut at every ",", nothing trimmed, so an empty `Deal_id` is one
// empty id) and the ad's price (`Revenue` read as a number, 0 when it is none) is above the deal's floor.
// Each copy carries the id and floor of the deal it matched (`Matched_deal`, `Matched_deal_floor`), so its bid
// names that one deal and is priced above its floor. With any other flag the deals are ignored and the ad
// enters the list once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "json/list.h"
#include "openrtb/openrtb25/pmp.h"
#include "openrtb/openrtb3/item.h"
#include "qvgetad/candidate_list.h"

namespace qvgetad_models {

// The deal list of the impression (OpenRTB 2.5) or item (3.0) that a search compares its ads against. It refers
// to the request's list, which must outlive it; nothing is copied.
class RequestDeals {
 public:
  // No deals: a private request then keeps no ad.
  RequestDeals() = default;
  explicit RequestDeals(const qvjson::List<openrtb3::Deal>& deals) : deals_(&deals) {}
  explicit RequestDeals(const qvjson::List<openrtb25::Deal>& deals25) : deals25_(&deals25) {}

  // Calls visit(std::string_view id, double floor) for every deal, in list order.
  template <typename Visit>
  void ForEach(Visit&& visit) const {
    if (deals_) {
      for (const openrtb3::Deal& deal : *deals_) visit(std::string_view(deal.ID), deal.Flr);
    } else if (deals25_) {
      for (const openrtb25::Deal& deal : *deals25_) visit(std::string_view(deal.ID), deal.BidFloor);
    }
  }

 private:
  const qvjson::List<openrtb3::Deal>* deals_ = nullptr;
  const qvjson::List<openrtb25::Deal>* deals25_ = nullptr;
};

// Whether `id` is one of the comma-separated ids of `deal_ids`, exactly (case and blanks count).
bool HasDealId(std::string_view deal_ids, std::string_view id);

// Calls match(std::string_view id, double floor) for every request deal that `ad` matches, in deal order.
void ForEachMatchedDeal(const qvgetad::GetAd& ad, const RequestDeals& deals,
                        const std::function<void(std::string_view, double)>& match);

// Appends `ad` (a record the search just read) to `out` once, or, when `is_pmp` is 1, one copy per matching
// request deal in deal order.
void PrivateDealFilter(qvgetad::GetAd&& ad, int8_t is_pmp, const RequestDeals& deals, qvgetad::AdRecords& out);

// The same for record `i` of `source` (a shared record): handed on itself when `is_pmp` is not 1, else as one
// changed copy per matching deal.
void PrivateDealFilter(const qvgetad::CandidateList& source, size_t i, int8_t is_pmp, const RequestDeals& deals,
                       qvgetad::CandidateList::Builder& out);

// The filter over a whole list, keeping its order; the list itself when `is_pmp` is not 1.
qvgetad::CandidateList PrivateDealFilter(qvgetad::CandidateList ads, int8_t is_pmp, const RequestDeals& deals);

}  // namespace qvgetad_models
