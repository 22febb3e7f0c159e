// What every stage of one chain reads: the media kind it serves, the request with the impression (OpenRTB 2.5)
// or item (3.0) that asked for it, and the request details. A caller gives one version and leaves the other
// absent, so a stage serves both versions through one signature and looks at the version it supports.
//
// The input only views its parts: the request and the details must outlive it. Stages only read them.
#pragma once

#include "openrtb/openrtb25/bid_request.h"
#include "openrtb/openrtb3/request.h"
#include "qvgetad/media_kind.h"
#include "qvrequest/request_details.h"

namespace qvgetad {

class StageInput {
 public:
  StageInput(MediaKind kind, const openrtb25::BidRequest& request, const openrtb25::Impression& imp,
             const qvrequest::RequestDetails& details)
      : kind_(kind), request25_(&request), imp25_(&imp), details_(&details) {}
  StageInput(MediaKind kind, const openrtb3::Request& request, const openrtb3::Item& item,
             const qvrequest::RequestDetails& details)
      : kind_(kind), request3_(&request), item3_(&item), details_(&details) {}

  MediaKind kind() const { return kind_; }
  const qvrequest::RequestDetails& details() const { return *details_; }

  // The OpenRTB 2.5 request and impression; both null for a 3.0 request.
  const openrtb25::BidRequest* request25() const { return request25_; }
  const openrtb25::Impression* imp25() const { return imp25_; }
  // The OpenRTB 3.0 request and item; both null for a 2.5 request.
  const openrtb3::Request* request3() const { return request3_; }
  const openrtb3::Item* item3() const { return item3_; }

 private:
  MediaKind kind_;
  const openrtb25::BidRequest* request25_ = nullptr;
  const openrtb25::Impression* imp25_ = nullptr;
  const openrtb3::Request* request3_ = nullptr;
  const openrtb3::Item* item3_ = nullptr;
  const qvrequest::RequestDetails* details_;
};

}  // namespace qvgetad
