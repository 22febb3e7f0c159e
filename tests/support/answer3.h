// An OpenRTB 3.0 answer read back from its JSON, for tests that look at its members rather than its text.
#pragma once

#include <cstdint>
#include <string>

#include "json/fields.h"
#include "json/list.h"
#include "json/raw_json.h"
#include "openrtb/openrtb3/response.h"

namespace support {

struct Answer3 {
  std::string ID;
  std::string BidID;
  std::string Cur;
  int64_t Nbr = 0;
  qvjson::List<openrtb3::SeatBid> Seatbid;
  qvjson::RawJson Ext;

  QV_RECORD_FIELDS(Answer3, QV_FIELD(ID, "id"), QV_FIELD(BidID, "bidid"), QV_FIELD(Cur, "cur"), QV_FIELD(Nbr, "nbr"),
                   QV_FIELD(Seatbid, "seatbid"), QV_FIELD(Ext, "ext"))
};

}  // namespace support
