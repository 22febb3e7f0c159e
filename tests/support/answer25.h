// The seat bids of an OpenRTB 2.5 answer read back from its JSON, for tests that look at its bids.
#pragma once

#include "json/fields.h"
#include "json/list.h"
#include "openrtb/openrtb25/response.h"

namespace support {

struct Answer25 {
  qvjson::List<openrtb25::SeatBid> SeatBid;

  QV_RECORD_FIELDS(Answer25, QV_FIELD(SeatBid, "seatbid"))
};

}  // namespace support
