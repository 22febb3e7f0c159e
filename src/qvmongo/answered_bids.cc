#include "qvmongo/answered_bids.h"

#include <string>

#include "json/decode.h"
#include "json/fields.h"
#include "json/list.h"

namespace qvmongo {
namespace {

// The members of a bid that name its impression and price, in either version; every other member is skipped.
struct AnsweredBid {
  std::string ImpID;  // 2.5
  std::string Item;   // 3.0
  double Price = 0;

  QV_RECORD_FIELDS(AnsweredBid, QV_FIELD(ImpID, "impid"), QV_FIELD(Item, "item"), QV_FIELD(Price, "price"))
};

struct AnsweredSeat {
  qvjson::List<AnsweredBid> Bid;

  QV_RECORD_FIELDS(AnsweredSeat, QV_FIELD(Bid, "bid"))
};

struct AnsweredMap {
  qvjson::List<AnsweredSeat> SeatBid;

  QV_RECORD_FIELDS(AnsweredMap, QV_FIELD(SeatBid, "seatbid"))
};

}  // namespace

std::optional<double> BidPriceFor(std::string_view answer_json, std::string_view impid) {
  if (impid.empty()) return std::nullopt;  // every bid names its impression
  AnsweredMap answer;
  if (!qvjson::Decode(answer_json, answer).ok()) return std::nullopt;
  std::optional<double> price;
  for (const AnsweredSeat& seat : answer.SeatBid.items()) {
    for (const AnsweredBid& bid : seat.Bid.items()) {
      const std::string& bid_impid = bid.ImpID.empty() ? bid.Item : bid.ImpID;
      if (bid_impid == impid && (!price || bid.Price > *price)) price = bid.Price;
    }
  }
  return price;
}

}  // namespace qvmongo
