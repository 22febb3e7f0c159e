// The steps that recording a request takes in both OpenRTB versions.
#pragma once

#include <bson/bson.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "json/encode.h"
#include "qvextrafunc/scratch_text.h"
#include "qvlogger/recovered_failure.h"
#include "qvmongo/bid_id.h"
#include "qvmongo/bson_form.h"
#include "qvmongo/insert.h"
#include "qvmongo/records.h"
#include "qvmongo/request_writer.h"
#include "qvmongo/stamp.h"

namespace qvmongo {

// The scratch text (qvextrafunc/scratch_text.h) a request is written back into as JSON for its record's `data`.
struct RequestDataText;

// Builds the request record of `req` from exchange `dsp_id` under kept.ID and kept.Datetime, with `parts` (a
// RequestParts read from `req`) built once and kept, with the request id, in `kept` for the response records.
// Returns the thread's scratch document (insert.h) holding the record; null when the request cannot be written
// as JSON or the record cannot be built.
template <typename Request, typename Parts>
const bson_t* BuildRequestDocument(const Request& req, int64_t dsp_id, const Parts& parts, KeptRequest& kept) {
  std::string& data = qvextrafunc::ScratchText<RequestDataText>();
  if (qvjson::Encode(req, data) != qvjson::EncodeStatus::kOk) return nullptr;
  bson_t* document = ScratchDocument();
  if (!AppendBsonFields(document, parts)) return nullptr;
  kept.Parts = BuiltElements(*document);
  kept.RequestID = req.ID;
  document = ScratchDocument();
  const RequestRecord record{kept.ID, req.ID, data, dsp_id, kept.Parts.Spliced(), kept.Datetime};
  if (!AppendBsonFields(document, record)) return nullptr;
  return document;
}

// A request record built and ready to store: its collection, its document (the thread's scratch document, valid
// until the thread builds another) and what its saver hands back once it is stored.
struct PreparedRequest {
  std::string collection;
  const bson_t* document = nullptr;
  SavedRequest saved;
};

// Runs `step`, a step of recording a request; what it throws is logged as a recovered failure and gives `failed`.
template <typename Step, typename Result = std::invoke_result_t<Step>>
Result RecoveredStep(Step&& step, Result failed = {}) {
  try {
    return step();
  } catch (const std::exception& failure) {
    qvlogger::LogRecoveredFailure(failure.what());
  } catch (...) {
    qvlogger::LogRecoveredFailure("unknown failure while recording the request");
  }
  return failed;
}

// Stamps the quarter hour of now, gives the record a fresh object id and the bid id another one, sets its
// datetime and lets `build` (const bson_t*(KeptRequest&), BuildRequestDocument of the version) build it for
// "qvrequest_" + stamp. Nothing when the build fails (quietly) or throws (logged as a recovered failure).
template <typename Build>
std::optional<PreparedRequest> PrepareRequestRecord(std::string_view version_tag, Build&& build) {
  return RecoveredStep([&]() -> std::optional<PreparedRequest> {
    const std::tm now = LocalTime(std::chrono::system_clock::now());
    std::string stamp = tableSuffix(now);
    KeptRequest kept;
    kept.ID = ObjectId::New();
    const ObjectId objid = ObjectId::New();
    kept.Datetime = DateTimeText(now);
    const bson_t* document = build(kept);
    if (document == nullptr) return std::nullopt;
    std::string collection = "qvrequest_" + stamp;
    return PreparedRequest{
        std::move(collection), document, {MakeResponseId(version_tag, objid, stamp), objid, std::move(kept), true}};
  });
}

// Prepares the record (PrepareRequestRecord) and stores it together with the records of the other requests in
// flight (request_writer.h), waiting for its outcome. "Request Inserted" is logged on success; a failed build
// ends quietly, a refused or failed connection or insert after their own log lines, anything thrown as a
// recovered failure.
template <typename Build>
SavedRequest SaveRequestRecord(std::string_view version_tag, Build&& build) {
  std::optional<PreparedRequest> prepared = PrepareRequestRecord(version_tag, build);
  if (!prepared) return {};
  const bool stored =
      RecoveredStep([&] { return StoreRequestDocument(prepared->collection, *prepared->document); }, false);
  if (!stored) return {};
  return std::move(prepared->saved);
}

// What a request saver that does not wait hands its outcome to, once: the saved request, or the failed one.
using SavedThen = std::function<void(SavedRequest saved)>;

// The same as SaveRequestRecord without waiting: `then` gets the outcome on the request writer's thread once
// the insert is done, or on this thread when the record cannot be built or handed over. `departing` (when
// given) runs once before `then`, as the record goes out (PostRequestDocument).
template <typename Build>
void StartSaveRequestRecord(std::string_view version_tag, Build&& build, SavedThen then,
                            std::function<void()> departing) {
  std::optional<PreparedRequest> prepared = PrepareRequestRecord(version_tag, build);
  if (!prepared) {
    RunDeparting(departing);
    then({});
    return;
  }
  PostRequestDocument(
      std::move(prepared->collection), bson_copy(prepared->document),
      [saved = std::move(prepared->saved), then = std::move(then)](bool stored) mutable {
        if (stored) {
          then(std::move(saved));
        } else {
          then({});
        }
      },
      std::move(departing));
}

}  // namespace qvmongo
