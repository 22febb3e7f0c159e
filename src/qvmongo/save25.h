// Recording OpenRTB 2.5 bid requests and their answers.
//
//   auto saved = qvmongo::MongoSaveRequest25(dsp_id, request);
//   if (!saved.ok) { ... "Request not inserted in Mongodb", no-bid reason 1 ... }
//   // saved.responseId is the bid id; keep saved.objid and saved.reqData for the answer:
//   if (!qvmongo::MongoSaveResponse25(saved.responseId, saved.objid, dsp_id, ad_id, saved.reqData, answer)) ...
#pragma once

#include <bson/bson.h>

#include <cstdint>
#include <string_view>

#include "openrtb/openrtb25/bid_request.h"
#include "qvmongo/object_id.h"
#include "qvmongo/records25.h"
#include "qvmongo/save_response.h"

namespace qvmongo {

// Records `req` in the request collection of the current quarter hour and makes its bid id ("25" + the digits
// of a fresh object id + "_" + stamp). Fails, with an empty result, when the request cannot be written back as
// JSON, MongoDB cannot be reached or the insert fails.
SavedRequest MongoSaveRequest25(int64_t dsp_id, const openrtb25::BidRequest& req);

// The request record of `req` under kept.ID and kept.Datetime (save_request.h: BuildRequestDocument): the
// request id and the request as JSON, the exchange id, the currencies, the device's geo, device, site and user,
// and the deals and private-auction flags of the impressions that have a pmp object. Null when the request
// cannot be written as JSON.
const bson_t* BuildRequestRecord25(const openrtb25::BidRequest& req, int64_t dsp_id, KeptRequest& kept);

// Records `output` (the response map: anything json/encode.h can write) as the response record of the request
// that kept `reqData`, under `objid`, in the collection named by `responseId` (save_response.h).
template <typename Output>
bool MongoSaveResponse25(std::string_view responseId, const ObjectId& objid, int64_t dsp_id, int64_t ad_id,
                         const KeptRequest& reqData, const Output& output) {
  return SaveResponseRecord<SerializeResponseData25>(responseId, objid, dsp_id, ad_id, reqData, output);
}

}  // namespace qvmongo
