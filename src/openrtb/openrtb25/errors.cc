/*
 * Defines the fixed error values declared in errors.h; each is a const object whose text views a
 * string literal, so constinit requires it to be set up at compile time, and callers compare their
 * addresses.
 */
#include "openrtb/openrtb25/errors.h"

namespace openrtb25 {

// The extern declarations in the included header give these const objects external linkage;
// without them, namespace-scope const would make each one local to this file.
constinit const Error ErrInvalidReqNoID{"openrtb: request ID missing"};
constinit const Error ErrInvalidReqNoImps{"openrtb: request has no impressions"};
constinit const Error ErrInvalidReqMultiInv{"openrtb: request has multiple inventory sources"};
constinit const Error ErrInvalidImpNoID{"openrtb: impression ID missing"};
constinit const Error ErrInvalidImpMultiAssets{"openrtb: impression has multiple assets"};
constinit const Error ErrInvalidVideoNoMimes{"openrtb: video has no mimes"};
constinit const Error ErrInvalidVideoNoProtocols{"openrtb: video protocols missing"};
constinit const Error ErrInvalidAudioNoMimes{"openrtb: audio has no mimes"};
constinit const Error ErrInvalidBidNoID{"openrtb: bid is missing ID"};
constinit const Error ErrInvalidBidNoImpID{"openrtb: bid is missing impression ID"};
constinit const Error ErrInvalidSeatBidBid{"openrtb: seatbid is missing bids"};
constinit const Error ErrInvalidRespNoID{"openrtb: response missing ID"};
constinit const Error ErrInvalidRespNoSeatBids{"openrtb: response missing seatbids"};
constinit const Error ErrInvalidVideoNoLinearity{"openrtb: video linearity missing"};
constinit const Error ErrInvalidVideoNoMinDuration{"openrtb: video min-duration missing"};
constinit const Error ErrInvalidVideoNoMaxDuration{"openrtb: video max-duration missing"};

}  // namespace openrtb25
