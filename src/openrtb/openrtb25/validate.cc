// The model's own checks. They only read the record and return one of the fixed error values, or nullptr.
#include "openrtb/openrtb25/bid_request.h"
#include "openrtb/openrtb25/response.h"

namespace openrtb25 {

const Error* Video::Validate() const {
  if (Mimes.empty()) return &ErrInvalidVideoNoMimes;
  // Either source of protocols is enough: protocol 2 with no list passes, and so does protocol 0
  // with the list [3].
  if (Protocol == 0 && Protocols.empty()) return &ErrInvalidVideoNoProtocols;
  return nullptr;
}

const Error* Audio::Validate() const {
  if (Mimes.empty()) return &ErrInvalidAudioNoMimes;
  return nullptr;
}

const Error* Impression::Validate() const {
  if (ID.empty()) return &ErrInvalidImpNoID;
  // Audio is not counted, so banner plus audio passes, while banner plus video returns
  // ErrInvalidImpMultiAssets.
  int assets = (Banner ? 1 : 0) + (Video ? 1 : 0) + (Native ? 1 : 0);
  if (assets > 1) return &ErrInvalidImpMultiAssets;
  // Only the video's own check runs; banner, audio and native contents are not examined.
  if (Video) return Video->Validate();
  return nullptr;
}

const Error* BidRequest::Validate() const {
  if (ID.empty()) return &ErrInvalidReqNoID;
  if (Imp.empty()) return &ErrInvalidReqNoImps;
  // The request-level checks run before any impression, so a request that has both a site and an
  // app fails here even when an impression is also bad.
  if (Site && App) return &ErrInvalidReqMultiInv;
  // Stops at the first failing impression, and that impression's error is the one returned.
  for (const Impression& impression : Imp) {
    if (const Error* error = impression.Validate()) return error;
  }
  return nullptr;
}

const Error* Bid::Validate() const {
  if (ID.empty()) return &ErrInvalidBidNoID;
  if (ImpID.empty()) return &ErrInvalidBidNoImpID;
  return nullptr;
}

const Error* SeatBid::Validate() const {
  if (Bid.empty()) return &ErrInvalidSeatBidBid;
  for (const openrtb25::Bid& bid : Bid) {
    if (const Error* error = bid.Validate()) return error;
  }
  return nullptr;
}

}  // namespace openrtb25
