// The events that follow a bid: billing and loss notices, clicks and impressions. Each finds the response
// record that its bid id names (bid_id.h), changes that record's counters in one atomic update, and, for a
// notice, stores a notice record (notice_record.h) in the collection of the current quarter hour.
//
// A notice counts only for an impression id that the stored answer bid on, and once per bid id and impression
// id: the response record lists the impression ids each kind of notice has counted. A notice that a store
// failure kept from being fully recorded can be sent again: its notice record is stored once (its _id names the
// bid and the impression) and its counters change once, whichever step failed before.
//
//   qvmongo::NoticeResult result = qvmongo::MongoSaveWinLossNotice(details, qvmongo::kBillingNotice, share_of);
//   bool counted = qvmongo::MongoSaveClickImpression(details, qvmongo::kClick);
//
// `details` holds the notice keys "bidid", "price", "url", "auctionId", "currency", "impid", "seatid", "adid"
// and "lossid", or the click and impression key "bidid"; absent keys read as empty. Texts that are not UTF-8
// are stored with U+FFFD in place of their bad bytes. Every failure is written to the log here: a bid id that
// does not parse as one line "Error occured : ", the problem, " Recovered from panic"; a record that is not
// there (after a few attempts over a bounded fraction of a second) as the not-found line; a store failure as
// "Error :" and its text. May be called from any number of threads at once.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "qvrequest/process_details.h"

namespace qvmongo {

inline constexpr int kBillingNotice = 1;  // any other notice type is a loss notice
inline constexpr int kLossNotice = 2;
inline constexpr int kClick = 1;  // any other kind is an impression
inline constexpr int kImpression = 2;

enum class NoticeSaved {
  kStored,    // the counters changed and the notice record was stored
  kRepeated,  // a notice of an impression it counted before: nothing changed
  kRefused,   // an unusable bid id, or an impression id the answer did not bid on: nothing changed, never will
  kNotStored  // a store failed, the record is not there (yet) or the admin share could not be read: send it again
};

struct NoticeResult {
  NoticeSaved saved = NoticeSaved::kNotStored;
  double price = 0;  // what a billing notice counts (kStored) or counted (kRepeated): the price row's price
};

// The admin share (percent) of the exchange with this id; 0 when there is none; nullopt when it could not be
// read.
using AdminShareOf = std::function<std::optional<double>(int64_t dsp_id)>;

// Whether `bid_id` parses as a bid id (bid_id.h): what the operations below look up, nothing else can name.
bool UsableBidId(std::string_view bid_id);

// The price a notice counts: its text read as a decimal number and divided by 1000; 0 for a text that is not a
// number, a negative number or one too large for a finite value.
double NoticePrice(std::string_view price_text);

// A billing notice (`NoticeType` kBillingNotice) adds one to `win_notice`, the price to `price` and the share of
// it to `adminshare` (share / 100 x price) in one update; the price is at most the bid's own price for that
// impression (a higher one counts at the bid's price and is logged). A screening notice (price text exactly
// "SCREENING") adds one to `test_win_notice` alone. A loss notice adds one to `loss_notice`. Each kind counts
// once per bid and impression id. Logs "Response Updated" and "Win Notice Inserted" or "Loss Notice Inserted"
// on success.
NoticeResult MongoSaveWinLossNotice(const qvrequest::ProcessDetails& details, int NoticeType,
                                    const AdminShareOf& admin_share);

// Adds one to `click` (`Type` kClick) or `impression`. True only when the record was found and updated.
bool MongoSaveClickImpression(const qvrequest::ProcessDetails& details, int Type);

}  // namespace qvmongo
