/*
 * Records OpenRTB 2.5 bid requests. It gathers the request's currencies, device, site, user and
 * impressions into RequestParts25, then hands them to the shared request builder and saver under
 * the 2.5 version tag.
 */
#include "qvmongo/save25.h"

#include "qvmongo/bid_id.h"
#include "qvmongo/save_request.h"

namespace qvmongo {

const bson_t* BuildRequestRecord25(const openrtb25::BidRequest& req, int64_t dsp_id, KeptRequest& kept) {
  const RequestParts25 parts(req.Cur, req.Device, req.Site, req.User, req.Imp.items());
  return BuildRequestDocument(req, dsp_id, parts, kept);
}

SavedRequest MongoSaveRequest25(int64_t dsp_id, const openrtb25::BidRequest& req) {
  return SaveRequestRecord(kVersionTag25, [&](KeptRequest& kept) { return BuildRequestRecord25(req, dsp_id, kept); });
}

}  // namespace qvmongo
