// What both bid pipelines decide about one media kind once its stage chain has kept ads: which ad bids, at what
// price, and the texts taken from the chosen ad (seat, markup values). Pure: nothing is looked up or kept.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qvgetad/candidate_list.h"
#include "qvmarkup/markup_ad.h"

namespace qvad {

// The ad to bid: the last one matching the viewer's cookie-sync preference when both ids are set, else the
// first. `ads` must not be empty.
const qvgetad::GetAd& ChooseAd(const qvgetad::CandidateList& ads, int64_t sync_adid, int64_t sync_campaignid);

// The floor a bid on `ad` must meet: for a private-deal copy its matched deal's floor; else the floor of the
// impression or item (`floor` in `currency`) when it is in US dollars or names no currency; 0 when there is none.
double BidFloor(const qvgetad::GetAd& ad, double floor, std::string_view currency);

// The price of a bid for `ad` in an auction of type `at` that must meet `floor` (0 or less: no floor). First
// price bids the ad's revenue; otherwise the second revenue plus 0.01 when it has a text. A floor raises the
// price to at least floor + 0.01. Never above the ad's revenue; none at all when the revenue is below the floor
// or the price comes out 0 or less (a revenue that is NULL, 0 or no number): the ad then makes no bid.
std::optional<double> BidPrice(const qvgetad::GetAd& ad, int64_t at, double floor);

// "Blue Sky", 12 -> "Blue_Sky_12".
std::string SeatText(const qvgetad::GetAd& ad);

// The values of `ad` that its markup and URLs are made of; views `ad`.
qvmarkup::MarkupAd MarkupAdOf(const qvgetad::GetAd& ad);

}  // namespace qvad
