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
#include "qvmongo/stamp.h"

namespace qvmongo {

// Records `output`, the answer to the request of `reqData`, as a `Response` record in the collection named by
// the stamp in `responseId` (the quarter hour of the request, whatever the time now), with the counters at 0.
// `output` that cannot be written as JSON is logged as "Response Map can't able to convert into json" and
// stored as an empty text. Logs "Response Inserted" on success; a bid id without a stamp, a failed connection
// or insert, and anything thrown end with false.
template <typename Response, typename Request, typename Output>
bool SaveResponseRecord(std::string_view responseId, const ObjectId& objid, int64_t dsp_id, int64_t ad_id,
                        const Request& reqData, const Output& output) {
  try {
    std::string_view stamp = ResponseIdStamp(responseId);
    if (stamp.empty()) {
      qvlogger::LogRecoveredFailure("bid id without a collection stamp: " + std::string(responseId));
      return false;
    }
    std::string data;
    if (qvjson::Encode(output, data) != qvjson::EncodeStatus::kOk) {
      QV_LOG("Response Map can't able to convert into json");
    }
    CollectionResult opened = MongoCollection("qvresponse_" + std::string(stamp));
    if (opened.err) return false;
    Response record(objid, responseId, data, dsp_id, ad_id, DateTimeText(LocalTime(std::chrono::system_clock::now())),
                    reqData);
    if (!InsertRecord(opened.collection, record)) return false;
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
