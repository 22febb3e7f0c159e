// The steps that recording a request takes in both OpenRTB versions.
#pragma once

#include <chrono>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "qvlogger/recovered_failure.h"
#include "qvmongo/bid_id.h"
#include "qvmongo/insert.h"
#include "qvmongo/records.h"
#include "qvmongo/request_writer.h"
#include "qvmongo/stamp.h"

namespace qvmongo {

// Stamps the quarter hour of now, lets `fill` (bool(Record&)) set the parts taken from the request, gives the
// record a fresh object id and the bid id another one, sets `datetime` and stores the record in
// "qvrequest_" + stamp together with the records of the other requests in flight (request_writer.h), waiting
// for its outcome. "Request Inserted" is logged on success; a failed fill ends quietly, a refused or failed
// connection or insert after their own log lines, and anything thrown as a recovered failure.
template <typename Record, typename Fill>
SavedRequest<Record> SaveRequestRecord(std::string_view version_tag, Fill&& fill) {
  try {
    std::string stamp = tableSuffix(LocalTime(std::chrono::system_clock::now()));
    Record record;
    if (!fill(record)) return {};
    record.ID = ObjectId::New();
    ObjectId objid = ObjectId::New();
    record.Datetime = DateTimeText(LocalTime(std::chrono::system_clock::now()));
    bson_t* document = ScratchDocument();
    if (!AppendBsonFields(document, record)) return {};
    if (!StoreRequestDocument("qvrequest_" + stamp, *document)) return {};
    return {MakeResponseId(version_tag, objid, stamp), objid, std::move(record), true};
  } catch (const std::exception& failure) {
    qvlogger::LogRecoveredFailure(failure.what());
  } catch (...) {
    qvlogger::LogRecoveredFailure("unknown failure while recording the request");
  }
  return {};
}

}  // namespace qvmongo
