// The notice URLs of a bid: the exchange calls them after the auction, having replaced the substitution macros
// (${AUCTION_...} in OpenRTB 2.5, ${OPENRTB_...} in 3.0) with the auction's values.
//
// The billing and loss notice URLs carry a signature of the bid id under the query key kNoticeSignatureKey, so
// the notice endpoints can tell the notices of our own bids from made-up ones. The bid id itself travels in the
// macro, which the exchange fills with the response's bidid; the signature is made here from that same id.
#pragma once

#include <string>
#include <string_view>

#include "qvmarkup/own_urls.h"

namespace qvmarkup {

inline constexpr std::string_view kNoticeSignatureKey = "sig";

// HMAC-SHA256 of `bid_id` keyed with the notice secret, as 64 lower-case hexadecimal digits (safe in a query
// as it stands). The notice endpoints recompute it from the notice's bidid and compare.
std::string NoticeSignature(std::string_view notice_secret, std::string_view bid_id);

// The three notice URLs of one answer. Every bid of the answer carries the same ones: they depend on the bid id
// (through the signature) and on nothing of the bid itself.
struct NoticeUrls {
  std::string win;      // ".../win_notice?auctionId=..&bidid=..&price=..&impid=..&seatid=..&adid=..&cur=.."
  std::string billing;  // ".../billing_notice?" the same query, then "&sig=.."
  std::string loss;     // ".../loss_notice?" the same query, "&lossid=..", then "&sig=.."
};

// OpenRTB 2.5: the ${AUCTION_...} macros. `bid_id` is the answer's bid id (responseId).
NoticeUrls MakeNoticeUrls25(const UrlBases& bases, std::string_view notice_secret, std::string_view bid_id);

// OpenRTB 3.0: the ${OPENRTB_...} macros.
NoticeUrls MakeNoticeUrls(const UrlBases& bases, std::string_view notice_secret, std::string_view bid_id);

// The short billing notice URL of OpenRTB 2.5 for the exchange that takes no other notice URLs:
// ".../billing_notice?auctionId=${AUCTION_ID}&bidid=" the bid id "&price=${AUCTION_PRICE}&sig=..".
std::string ShortBillingNoticeUrl25(const UrlBases& bases, std::string_view notice_secret, std::string_view bid_id);

}  // namespace qvmarkup
