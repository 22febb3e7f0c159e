// The notice URLs of a bid: the exchange calls them after the auction, having replaced the substitution macros
// (${AUCTION_...} in OpenRTB 2.5, ${OPENRTB_...} in 3.0) with the auction's values.
//
// The billing and loss notice URLs carry a signature under the query key kNoticeSignatureKey, so the notice
// endpoints can tell the notices of our own bids from made-up ones. In the URLs with macros the bid id travels in
// a macro, which the exchange fills with the response's bidid, and the signature covers that id alone (the
// impression id is a macro too: the endpoint checks it against the bids of the stored answer). The short billing
// URLs carry their bid's impression id written out, and their signature covers the bid id and that impression id.
#pragma once

#include <string>
#include <string_view>

#include "qvmarkup/own_urls.h"

namespace qvmarkup {

inline constexpr std::string_view kNoticeSignatureKey = "sig";

// HMAC-SHA256 of `bid_id` keyed with the notice secret, as 64 lower-case hexadecimal digits (safe in a query
// as it stands). The notice endpoints recompute it from the notice's bidid and compare.
std::string NoticeSignature(std::string_view notice_secret, std::string_view bid_id);

// HMAC-SHA256 of `bid_id`, a NUL byte and `impid` (a bid id holds no NUL, so no other pair signs the same text),
// keyed with the notice secret: the signature of a short billing URL.
std::string ImpressionNoticeSignature(std::string_view notice_secret, std::string_view bid_id, std::string_view impid);

// Whether `given` (the notice's kNoticeSignatureKey value) is one of the two signatures above for this bid id and
// impression id, compared in constant time.
bool NoticeSignatureHolds(std::string_view notice_secret, std::string_view bid_id, std::string_view impid,
                          std::string_view given);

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

// The short billing notice URL of one bid, for the exchange that takes no other notice URLs and for the VAST
// impression: ".../billing_notice?auctionId=${AUCTION_ID}&bidid=" the bid id "&price=" `price_macro` "&impid="
// the bid's impression id "&sig=..", the signature covering both ids (ImpressionNoticeSignature).
std::string ShortBillingNoticeUrl(const UrlBases& bases, std::string_view notice_secret, std::string_view bid_id,
                                  std::string_view impid, std::string_view price_macro);

// The 2.5 price macros of the short billing URL: the exchange's, and the VAST impression's.
inline constexpr std::string_view kAuctionPrice = "${AUCTION_PRICE}";
inline constexpr std::string_view kAuctionPriceBase64 = "${AUCTION_PRICE:BF}";

}  // namespace qvmarkup
