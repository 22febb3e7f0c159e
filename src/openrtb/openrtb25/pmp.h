// Private marketplace: per impression and, added here, at request level.
#pragma once

#include <cstdint>
#include <string>

#include "json/fields.h"
#include "json/list.h"
#include "json/raw_json.h"

namespace openrtb25 {

// AuctionType defaults to 2: an absent (0) "at" becomes 2 after decoding and is written as 2.
struct Deal {
  std::string ID;
  double BidFloor = 0;
  std::string BidFloorCurrency;
  qvjson::List<std::string> WSeat;
  qvjson::List<std::string> WAdvDomain;
  int64_t AuctionType = 0;
  qvjson::RawJson Ext;
  qvjson::List<std::string> Seats;
  int64_t Type = 0;

  QV_RECORD_FIELDS(Deal,
                   QV_FIELD(ID, "id"),
                   QV_FIELD(BidFloor, "bidfloor"),
                   QV_FIELD(BidFloorCurrency, "bidfloorcur"),
                   QV_FIELD(WSeat, "wseat"),
                   QV_FIELD(WAdvDomain, "wadomain"),
                   QV_FIELD(AuctionType, "at", qvjson::ZeroAs{2}),
                   QV_FIELD(Ext, "ext"),
                   QV_FIELD(Seats, "seats"),
                   QV_FIELD(Type, "type"))
};

struct Pmp {
  int8_t Private = 0;
  qvjson::List<Deal> Deals;
  qvjson::RawJson Ext;

  QV_RECORD_FIELDS(Pmp, QV_FIELD(Private, "private_auction"), QV_FIELD(Deals, "deals"), QV_FIELD(Ext, "ext"))
};

}  // namespace openrtb25
