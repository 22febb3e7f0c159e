/*
 * Records OpenRTB 3.0 bid requests. It reads the request's parts into RequestParts3 and runs the
 * shared build and save steps under the 3.0 version tag.
 */
#include "qvmongo/save3.h"

#include "qvmongo/bid_id.h"
#include "qvmongo/save_request.h"

namespace qvmongo {

const bson_t* BuildRequestRecord(const openrtb3::Request& req, int64_t dsp_id, KeptRequest& kept) {
  // In 3.0 the device, site and user sit under the request's context, not on the request itself.
  const openrtb3::Context& context = req.Context;
  const RequestParts3 parts(req.Cur, context.Device, context.Site, context.User, req.Item.items());
  return BuildRequestDocument(req, dsp_id, parts, kept);
}

SavedRequest MongoSaveRequest(int64_t dsp_id, const openrtb3::Request& req) {
  return SaveRequestRecord(kVersionTag30, [&](KeptRequest& kept) { return BuildRequestRecord(req, dsp_id, kept); });
}

}  // namespace qvmongo
