// The face of the MongoDB package: what the rest of the bidder uses of it, free of the C driver's headers
// (only this package and its tests see those). Start-up, and the request and response records of both OpenRTB
// versions.
//
//   qvmongo::Initialize(settings.mongo);                           // once, at start-up
//   std::optional<qvmongo::StoredRequest> stored = qvmongo::SaveRequest25(dsp_id, request);
//   if (!stored) { ... "Request not inserted in Mongodb" ... }
//   stored->BidId();                                                // the bid id of the answer
//   stored->QueueResponse(dsp_id, ad_id, answer_json, then, wait);  // after the answer, in a batch
//   qvmongo::StartSaveRequest25(dsp_id, request, then);            // the same save, `then` told the outcome
//
// Every function may be called from any number of threads at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "openrtb/openrtb25/bid_request.h"
#include "openrtb/openrtb3/request.h"
#include "settings/settings.h"

namespace qvmongo {

// Sets the server, password, time limit and pool size of every later call (connection.h).
void Initialize(const settings::MongoSettings& settings);

// For a program about to start itself again under the same process id: releases what the driver set up as the
// program loaded. The driver keeps its counters in a shared-memory file named after the process id; the new start
// would find that name taken, warn "Falling back to malloc for counters" and leave the old file behind in
// /dev/shm. Only before any other call of this package, and only right before the program is replaced.
void ReleaseDriverBeforeRestart();

// Tries the server once with a ping, logged in as every call is: `failure` empty when it answered, else the
// driver's text (never the password); `login_refused` when the server was reached but refused the login.
struct ServerCheck {
  std::string failure;
  bool login_refused = false;
};
ServerCheck CheckServer();

// Starts the two writer threads of the records. The response records queued by StoredRequest::QueueResponse
// are stored in batches: up to `max_batch` records in one insert, none waiting more than `max_delay`, at most
// `max_pending` queued (response_writer.h). The request records of the requests in flight are stored together,
// each request waiting for its own outcome, up to `max_batch` in one insert (request_writer.h). Up to `max_held`
// response records whose insert failed while MongoDB could not be reached wait for it to answer again. Once per
// process; until they run, and once they have stopped, records are stored at once on their caller's thread.
struct ResponseBatching {
  size_t max_batch = 256;
  std::chrono::microseconds max_delay{2000};
  size_t max_pending = 10'000;
  size_t max_held = 10'000;
};
void StartRecordWriters(const ResponseBatching& batching);
// Stores every waiting request record and every queued or kept response record (their `then` included) and ends
// the writer threads.
void StopRecordWriters();

struct SavedRequest;  // records.h

// A request recorded in the request collection of its quarter hour: its bid id, and the record its response
// record is stored beside. Move-only.
class StoredRequest {
 public:
  StoredRequest(StoredRequest&&) noexcept;
  StoredRequest& operator=(StoredRequest&&) noexcept;
  ~StoredRequest();

  // The bid id: version tag, the digits of the response record's object id, "_" and the quarter-hour stamp.
  const std::string& BidId() const;
  // Records `response_json` (the answer map as JSON) as the response record of this request, made by exchange
  // `dsp_id` and naming `ad_id`, in the response collection of the request's quarter hour. False when it
  // could not be stored (already logged).
  bool SaveResponse(int64_t dsp_id, int64_t ad_id, std::string_view response_json) const;

  // What follows a queued response record: whether it was stored (a failure is already logged) and the answer
  // JSON it was given.
  using AfterRecord = std::function<void(bool stored, const std::string& response_json)>;
  // Queues the response record of `response_json` for the writer; `then` runs once after its insert, on the
  // writer's thread (on this one when no writer runs). With `wait` false this never blocks: when the writer is
  // full nothing is queued, both arguments are left as they were and the result is false. With `wait` it waits
  // for room. True once queued; the arguments have then been taken. The request stays alive as long as needed.
  bool QueueResponse(int64_t dsp_id, int64_t ad_id, std::string& response_json, AfterRecord& then, bool wait) const;

  struct Saved;  // the version's saved request record (qvmongo.cc)

 private:
  explicit StoredRequest(std::shared_ptr<const Saved> saved);
  // The request `saved` names, of version 2.5 or 3.0; nothing when it was not stored.
  static std::optional<StoredRequest> Held(SavedRequest saved, bool version25);
  friend std::optional<StoredRequest> SaveRequest25(int64_t dsp_id, const openrtb25::BidRequest& req);
  friend std::optional<StoredRequest> SaveRequest3(int64_t dsp_id, const openrtb3::Request& req);
  friend void StartSaveRequest25(int64_t dsp_id, const openrtb25::BidRequest& req,
                                 std::function<void(std::optional<StoredRequest>)> then,
                                 std::function<void()> departing);
  friend void StartSaveRequest3(int64_t dsp_id, const openrtb3::Request& req,
                                std::function<void(std::optional<StoredRequest>)> then,
                                std::function<void()> departing);

  std::shared_ptr<const Saved> saved_;  // shared with its queued response record
};

// Records `req` of exchange `dsp_id` (save25.h, save3.h); nothing when it could not be recorded (logged).
std::optional<StoredRequest> SaveRequest25(int64_t dsp_id, const openrtb25::BidRequest& req);
std::optional<StoredRequest> SaveRequest3(int64_t dsp_id, const openrtb3::Request& req);
// The same without waiting: the record is built before these return (`req` may go then) and stored together
// with those of the other requests in flight; `then` gets the outcome once, on the request writer's thread after
// the insert, or on this thread when the record cannot be built or handed over. It must not block. `departing`
// (when given) runs once before `then`: as the record's group goes out, or on this thread when it is not inserted
// (request_writer.h: PostRequestDocument).
void StartSaveRequest25(int64_t dsp_id, const openrtb25::BidRequest& req,
                        std::function<void(std::optional<StoredRequest>)> then, std::function<void()> departing);
void StartSaveRequest3(int64_t dsp_id, const openrtb3::Request& req,
                       std::function<void(std::optional<StoredRequest>)> then, std::function<void()> departing);

// A fresh bid id with `version_tag` ("25" or "30") in the current quarter hour, for an answer that is not
// recorded.
std::string UnrecordedBidId(std::string_view version_tag);

}  // namespace qvmongo
