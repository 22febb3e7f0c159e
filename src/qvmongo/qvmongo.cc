/*
 * Ties a saved request record to the response record stored after it. A StoredRequest shares one
 * Saved (the request record and its version) with every QueuedResponse made from it, so the
 * request data outlives the handle while its response waits. StartRecordWriters publishes one
 * process-wide ResponseWriter. QueueResponse hands response records to it or, before any writer
 * exists, stores them on the calling thread. The version flag picks the 2.5 or 3 response record
 * type through WithResponseRecord.
 */
#include "qvmongo/qvmongo.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <type_traits>
#include <utility>

#include "json/raw_json.h"
#include "qvmongo/bid_id.h"
#include "qvmongo/object_id.h"
#include "qvmongo/request_writer.h"
#include "qvmongo/response_writer.h"
#include "qvmongo/save25.h"
#include "qvmongo/save3.h"
#include "qvmongo/save_request.h"
#include "qvmongo/stamp.h"

namespace qvmongo {

struct StoredRequest::Saved {
  SavedRequest record;
  bool version25;  // which version's response record follows
};

namespace {

// Calls use(std::type_identity<Response>{}) with the response record of the version of `saved`.
template <typename Use>
auto WithResponseRecord(const StoredRequest::Saved& saved, Use&& use) {
  // type_identity passes the type without constructing a record. Both branches must return the
  // same type for the deduced return type to compile.
  if (saved.version25) return use(std::type_identity<SerializeResponseData25>{});
  return use(std::type_identity<SerializeResponseData>{});
}

}  // namespace

StoredRequest::StoredRequest(std::shared_ptr<const Saved> saved) : saved_(std::move(saved)) {}
StoredRequest::StoredRequest(StoredRequest&&) noexcept = default;
StoredRequest& StoredRequest::operator=(StoredRequest&&) noexcept = default;
StoredRequest::~StoredRequest() = default;

const std::string& StoredRequest::BidId() const { return saved_->record.responseId; }

namespace {

// Stays null until StartRecordWriters runs. The release store there pairs with the acquire loads,
// so a thread that sees the pointer sees a fully constructed writer.
std::atomic<ResponseWriter*> g_writer{nullptr};

// A response record waiting for the writer; it keeps its request record alive.
class QueuedResponse final : public PendingRecord {
 public:
  QueuedResponse(std::shared_ptr<const StoredRequest::Saved> saved, std::string collection, int64_t dsp_id,
                 int64_t ad_id, std::string json, StoredRequest::AfterRecord then)
      : saved_(std::move(saved)),
        collection_(std::move(collection)),
        dsp_id_(dsp_id),
        ad_id_(ad_id),
        json_(std::move(json)),
        then_(std::move(then)) {}

  const std::string& Collection() const override { return collection_; }
  bool Build(bson_t* document) const override;
  // Hands the outcome and the response JSON to the caller's callback; json_ is still here because
  // Build only reads it.
  void Done(bool stored) override { then_(stored, json_); }

  // These two are used only when TryAdd refuses the record, to give the moved-in JSON and callback
  // back to the caller.
  std::string TakeJson() { return std::move(json_); }
  StoredRequest::AfterRecord TakeThen() { return std::move(then_); }

 private:
  std::shared_ptr<const StoredRequest::Saved> saved_;
  std::string collection_;
  int64_t dsp_id_;
  int64_t ad_id_;
  std::string json_;
  StoredRequest::AfterRecord then_;
};

}  // namespace

bool QueuedResponse::Build(bson_t* document) const {
  const SavedRequest& saved = saved_->record;
  return WithResponseRecord(*saved_, [&](auto response) {
    return BuildResponseDocument<typename decltype(response)::type>(document, saved.responseId, saved.objid, dsp_id_,
                                                                    ad_id_, saved.reqData, json_);
  });
}

// The request writer is started on every call, but the response writer only on the first, so later
// batching settings do not reach it.
void StartRecordWriters(const ResponseBatching& batching) {
  StartRequestWriter(batching.max_batch);
  static std::once_flag once;
  std::call_once(once, [&] {
    // Never destroyed: a late caller finds it stopped and stores its record itself.
    auto* writer = new ResponseWriter({.max_batch = batching.max_batch,
                                       .max_delay = batching.max_delay,
                                       .max_pending = batching.max_pending,
                                       .max_held = batching.max_held});
    // The listener is registered before the pointer is published, so no queued record can miss it.
    WhenMongoAnswersAgain([writer] { writer->AnsweringAgain(); });
    g_writer.store(writer, std::memory_order_release);
  });
}

void StopRecordWriters() {
  StopRequestWriter();
  // The writer is only stopped, never deleted, so a pointer loaded earlier stays usable.
  if (ResponseWriter* writer = g_writer.load(std::memory_order_acquire)) writer->Stop();
}

// Returns true once `then` is called or owned by the writer. With no writer, the record is saved
// here. With no collection name, `then` gets false. On false, `response_json` and `then` are
// handed back unused.
bool StoredRequest::QueueResponse(int64_t dsp_id, int64_t ad_id, std::string& response_json, AfterRecord& then,
                                  bool wait) const {
  ResponseWriter* writer = g_writer.load(std::memory_order_acquire);
  if (!writer) {
    const bool stored = SaveResponse(dsp_id, ad_id, response_json);
    std::exchange(then, nullptr)(stored, std::exchange(response_json, {}));
    return true;
  }
  std::string collection = ResponseCollection(BidId());
  if (collection.empty()) {
    std::exchange(then, nullptr)(false, std::exchange(response_json, {}));
    return true;
  }
  auto queued = std::make_unique<QueuedResponse>(saved_, std::move(collection), dsp_id, ad_id, std::move(response_json),
                                                 std::move(then));
  if (wait) {
    writer->Add(std::move(queued));
    return true;
  }
  std::unique_ptr<PendingRecord> record = std::move(queued);
  if (writer->TryAdd(record)) return true;
  // The record was made as a QueuedResponse, so this cast matches its real type.
  auto& refused = static_cast<QueuedResponse&>(*record);
  response_json = refused.TakeJson();
  then = refused.TakeThen();
  return false;
}

// Stores synchronously on the calling thread, from a private copy of the JSON.
bool StoredRequest::SaveResponse(int64_t dsp_id, int64_t ad_id, std::string_view response_json) const {
  const qvjson::RawJson answer(std::string{response_json});
  const SavedRequest& saved = saved_->record;
  return WithResponseRecord(*saved_, [&](auto response) {
    return SaveResponseRecord<typename decltype(response)::type>(saved.responseId, saved.objid, dsp_id, ad_id,
                                                                 saved.reqData, answer);
  });
}

std::optional<StoredRequest> StoredRequest::Held(SavedRequest saved, bool version25) {
  // A failed request save yields no handle, so every StoredRequest holds a saved request record.
  if (!saved.ok) return std::nullopt;
  return StoredRequest(std::make_shared<const Saved>(Saved{std::move(saved), version25}));
}

std::optional<StoredRequest> SaveRequest25(int64_t dsp_id, const openrtb25::BidRequest& req) {
  return StoredRequest::Held(MongoSaveRequest25(dsp_id, req), true);
}

std::optional<StoredRequest> SaveRequest3(int64_t dsp_id, const openrtb3::Request& req) {
  return StoredRequest::Held(MongoSaveRequest(dsp_id, req), false);
}

void StartSaveRequest25(int64_t dsp_id, const openrtb25::BidRequest& req,
                        std::function<void(std::optional<StoredRequest>)> then, std::function<void()> departing) {
  // Tag kVersionTag25 and flag true pair 2.5 request records with SerializeResponseData25 response
  // records. StartSaveRequest3 pairs kVersionTag30 with false.
  StartSaveRequestRecord(
      kVersionTag25, [&](KeptRequest& kept) { return BuildRequestRecord25(req, dsp_id, kept); },
      [then = std::move(then)](SavedRequest saved) { then(StoredRequest::Held(std::move(saved), true)); },
      std::move(departing));
}

void StartSaveRequest3(int64_t dsp_id, const openrtb3::Request& req,
                       std::function<void(std::optional<StoredRequest>)> then, std::function<void()> departing) {
  StartSaveRequestRecord(
      kVersionTag30, [&](KeptRequest& kept) { return BuildRequestRecord(req, dsp_id, kept); },
      [then = std::move(then)](SavedRequest saved) { then(StoredRequest::Held(std::move(saved), false)); },
      std::move(departing));
}

// A bid id of the usual form, with a fresh ObjectId and the current stamp, but with no request
// record stored under it.
std::string UnrecordedBidId(std::string_view version_tag) {
  std::string stamp = tableSuffix(LocalTime(std::chrono::system_clock::now()));
  return MakeResponseId(version_tag, ObjectId::New(), stamp);
}

}  // namespace qvmongo
