// The events that follow a bid: billing and loss notices, clicks and impressions. Each finds the response
// record that its bid id names (bid_id.h), changes that record's counters in one atomic update, and, for a
// notice, stores a notice record (notice_record.h) in the collection of the current quarter hour.
//
//   qvmongo::NoticeSaved saved = qvmongo::MongoSaveWinLossNotice(details, qvmongo::kBillingNotice, share_of);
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
#include <string_view>

#include "qvrequest/process_details.h"

namespace qvmongo {

inline constexpr int kBillingNotice = 1;  // any other notice type is a loss notice
inline constexpr int kLossNotice = 2;
inline constexpr int kClick = 1;  // any other kind is an impression
inline constexpr int kImpression = 2;

enum class NoticeSaved {
  kStored,    // the counters changed and the notice record was stored
  kRepeated,  // a billing notice of an impression already billed: nothing changed, nothing stored
  kNotStored  // the bid id, the record or the store failed; counters may have changed before a failed insert
};

// The admin share (percent) of the exchange with this id; 0 when there is none.
using AdminShareOf = std::function<double(int64_t dsp_id)>;

// Whether `bid_id` parses as a bid id (bid_id.h): what the operations below look up, nothing else can name.
bool UsableBidId(std::string_view bid_id);

// The price a notice counts: its text read as a decimal number and divided by 1000; 0 for a text that is not a
// number, a negative number or one too large for a finite value.
double NoticePrice(std::string_view price_text);

// A billing notice (`NoticeType` kBillingNotice) adds one to `win_notice`, the price to `price` and the share of
// it to `adminshare` (share / 100 x price) in one update, once per bid and impression id; a screening notice
// (price text exactly "SCREENING") adds one to `test_win_notice` alone. A loss notice adds one to
// `loss_notice`. Logs "Response Updated" and "Win Notice Inserted" or "Loss Notice Inserted" on success.
NoticeSaved MongoSaveWinLossNotice(const qvrequest::ProcessDetails& details, int NoticeType,
                                   const AdminShareOf& admin_share);

// Adds one to `click` (`Type` kClick) or `impression`. True only when the record was found and updated.
bool MongoSaveClickImpression(const qvrequest::ProcessDetails& details, int Type);

}  // namespace qvmongo
