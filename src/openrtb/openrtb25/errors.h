// The fixed error values of the OpenRTB 2.5 model's checks. They are constants: made before the process runs
// any code of its own, never changed, and compared by identity.
#pragma once

#include <string_view>

namespace openrtb25 {

struct Error {
  std::string_view text;
};

extern const Error ErrInvalidReqNoID;
extern const Error ErrInvalidReqNoImps;
extern const Error ErrInvalidReqMultiInv;
extern const Error ErrInvalidImpNoID;
extern const Error ErrInvalidImpMultiAssets;
extern const Error ErrInvalidVideoNoMimes;
extern const Error ErrInvalidVideoNoProtocols;
extern const Error ErrInvalidAudioNoMimes;
extern const Error ErrInvalidBidNoID;
extern const Error ErrInvalidBidNoImpID;
extern const Error ErrInvalidSeatBidBid;
extern const Error ErrInvalidRespNoID;
extern const Error ErrInvalidRespNoSeatBids;
extern const Error ErrInvalidVideoNoLinearity;
extern const Error ErrInvalidVideoNoMinDuration;
extern const Error ErrInvalidVideoNoMaxDuration;

}  // namespace openrtb25
