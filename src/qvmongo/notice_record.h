// The notice record: one document per billing or loss notice of one bid and impression, in the collection of the
// quarter hour in which the notice arrived ("qvwinnotice_" or "qvlossnotice_" + stamp). Its _id names the bid
// and the impression, so a notice sent again within the quarter hour stores no second record.
#pragma once

#include <cstdint>
#include <string>

#include "json/fields.h"
#include "qvmongo/object_id.h"

namespace qvmongo {

struct SerializeWinLossNoticeData {
  ObjectId ID;            // made from the bid id and the impression id (NoticeObjectId)
  std::string RequestID;  // billing: the response record's requestid; loss: empty
  std::string Url;        // host, path and query of the notice call, without a scheme
  std::string Bidid;      // the bid id without its version tag
  std::string AuctionID;
  double Price = 0;  // the notice price / 1000; 0 for screening notices and prices that do not count
  std::string Currency;
  std::string Impid;
  std::string Seatid;
  std::string Adid;
  std::string Lossid;     // loss notices; the key is left out when empty
  int32_t Screening = 0;  // 1 for a screening billing notice
  std::string Datetime;   // local time of storing

  static constexpr bool kStoredDocument = true;
  // One key a line, in the stored order.
  // clang-format off
  QV_RECORD_FIELDS(SerializeWinLossNoticeData,
                   QV_FIELD(ID, "_id", qvjson::kAlways),
                   QV_FIELD(RequestID, "requestId", qvjson::kAlways),
                   QV_FIELD(Url, "url", qvjson::kAlways),
                   QV_FIELD(Bidid, "bidid", qvjson::kAlways),
                   QV_FIELD(AuctionID, "auctionId", qvjson::kAlways),
                   QV_FIELD(Price, "price", qvjson::kAlways),
                   QV_FIELD(Currency, "currency", qvjson::kAlways),
                   QV_FIELD(Impid, "impid", qvjson::kAlways),
                   QV_FIELD(Seatid, "seatid", qvjson::kAlways),
                   QV_FIELD(Adid, "adid", qvjson::kAlways),
                   QV_FIELD(Lossid, "lossid"),
                   QV_FIELD(Screening, "screening", qvjson::kAlways),
                   QV_FIELD(Datetime, "datetime", qvjson::kAlways))
  // clang-format on
};

}  // namespace qvmongo
