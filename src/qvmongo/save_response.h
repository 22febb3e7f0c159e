// The steps that recording a response takes in both OpenRTB versions.
#pragma once

#include <chrono>
#include <exception>
#include <string>
#include <string_view>

#include "json/encode.h"
#include "qvlogger/log.h"
#include "qvlogger/recovered_failure.h"
#include "qvmongo/bid_id.h"
#include "qvmongo/connection.h"
#include "qvmongo/insert.h"
#include "qvmongo/object_id.h"
#include "qvmongo/records.h"
#include "qvmongo/stamp.h"

namespace qvmongo {

// Appends the response record of the request that kept `reqData` to `document`: `data` (the answer as JSON)
// under `objid` and `responseId`, made by exchange `dsp_id` and naming `ad_id`, the request's parts as its
// request record stored them, the counters at 0 and `datetime` now. False when the document cannot be built.
// Shared by the saver below and the batched writer.
template <typename Response>
bool BuildResponseDocument(bson_t* document, std::string_view responseId, const ObjectId& objid, int64_t dsp_id,
                           int64_t ad_id, const KeptRequest& reqData, std::string_view data) {
  const Response record(objid, responseId, data, dsp_id, ad_id,
                        DateTimeText(LocalTime(std::chrono::system_clock::now())), reqData);
  return AppendBsonFields(document, record);
}

// Records `output`, the answer to the request of `reqData`, as a `Response` record in the collection named by
// the stamp in `responseId`, with the counters at 0. `output` that cannot be written as JSON is logged as
// "Response Map can't able to convert into json" and stored as an empty text. Logs "Response Inserted" on
// success; a bid id without a stamp, a failed connection or insert, and anything thrown end with false.
template <typename Response, typename Output>
bool SaveResponseRecord(std::string_view responseId, const ObjectId& objid, int64_t dsp_id, int64_t ad_id,
                        const KeptRequest& reqData, const Output& output) {
  try {
    const std::string collection = ResponseCollection(responseId);
    if (collection.empty()) return false;
    std::string data;
    if (qvjson::Encode(output, data) != qvjson::EncodeStatus::kOk) {
      QV_LOG("Response Map can't able to convert into json");
    }
    CollectionResult opened = MongoCollection(collection);
    if (opened.err) return false;
    bson_t* document = ScratchDocument();
    if (!BuildResponseDocument<Response>(document, responseId, objid, dsp_id, ad_id, reqData, data)) return false;
    if (!InsertDocument(opened.collection, *document, Utf8Check::kAlreadyValid)) return false;
    QV_LOG("Response Inserted");
    return true;
  } catch (const std::exception& failure) {
    qvlogger::LogRecoveredFailure(failure.what());
  } catch (...) {
    qvlogger::LogRecoveredFailure("unknown failure while recording the response");
  }
  return false;
}

}  // namespace qvmongo
