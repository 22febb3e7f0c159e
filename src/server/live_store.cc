/*
 * Adapts the process's stores to the pipelines' store interface. Account lookups go through the
 * DSP account cache and become an exchange account in AccountOf. Request records go to MongoDB,
 * either at once (RecordRequest) or begun with a continuation (StartRecordRequest), and each
 * stored request is wrapped so that the pipeline can later queue its response on it. Cookie-sync
 * preferences are read on Redis through a pending read that the caller takes from later.
 */
#include "server/live_store.h"

#include <utility>

#include "qvmongo/qvmongo.h"
#include "qvtables/cookie_sync.h"

namespace server {
namespace {

// A request recorded in MongoDB, as the pipelines hold it until their answer is written.
class MongoRecordedRequest final : public qvad::RecordedRequest {
 public:
  explicit MongoRecordedRequest(qvmongo::StoredRequest stored) : stored_(std::move(stored)) {}

  const std::string& BidId() const override { return stored_.BidId(); }
  // Forwards to the stored request's response queue with `then` and `wait` unchanged, so whether
  // the call blocks and what runs after it are left to QueueResponse.
  bool RecordResponse(int64_t dsp_id, int64_t ad_id, std::string& response_json, AfterRecord& then,
                      bool wait) const override {
    return stored_.QueueResponse(dsp_id, ad_id, response_json, then, wait);
  }

 private:
  qvmongo::StoredRequest stored_;
};

// An absent stored request becomes null, so callers see a record that was not stored as a null
// pointer rather than as an object.
std::unique_ptr<qvad::RecordedRequest> Held(std::optional<qvmongo::StoredRequest> stored) {
  if (!stored) return nullptr;
  return std::make_unique<MongoRecordedRequest>(std::move(*stored));
}

// The cookie-sync preference read, begun on Redis.
class PendingCookieSync final : public qvad::PendingSyncPreference {
 public:
  PendingCookieSync(const qvredis::RedisClient& cache, const std::string& cookieid, std::function<void()> back)
      : pending_(cache, cookieid, std::move(back)) {}

  qvad::SyncPreference Take() override { return Of(pending_.Take()); }
  // Answers without waiting: nullopt when the pending read reports nothing cached yet.
  std::optional<qvad::SyncPreference> TakeIfAtHand() override {
    std::optional<qvtables::Ccookie> cached = pending_.TakeIfCached();
    if (!cached) return std::nullopt;
    return Of(*cached);
  }

 private:
  static qvad::SyncPreference Of(const qvtables::Ccookie& preference) {
    return {preference.Adid, preference.Campaignid};
  }

  qvtables::PendingCookieSync pending_;
};

// A lookup error is carried as its text in the account's failure field, which stays empty when
// there is no error; the found values are copied as they stand either way.
qvad::ExchangeAccount AccountOf(const qvtables::DspLookup& lookup) {
  const qvtables::valueEx& found = lookup.account;
  std::optional<std::string> failure;
  if (lookup.err) failure = lookup.err.text();
  return {found.Dsp_id, found.Dmp_pixel,    found.WebResponseType, found.VideoResponseType,
          found.DS,     std::move(failure), lookup.name_known};
}

// What a save that does not wait hands its caller: the recorded request, held as the pipelines hold it.
std::function<void(std::optional<qvmongo::StoredRequest>)> Holding(qvad::BidStore::RecordedThen then) {
  // The caller's continuation is moved into the callback, so it receives the stored request
  // already converted by Held, which is null when nothing was stored.
  return [then = std::move(then)](std::optional<qvmongo::StoredRequest> stored) { then(Held(std::move(stored))); };
}

}  // namespace

qvad::ExchangeAccount LiveBidStore::Account(std::string_view dsp_name, std::string_view key) const {
  return AccountOf(accounts_.Lookup(dsp_name, key));
}

// Only an entry the account cache already keeps is used: nullopt when LookupKept finds none.
std::optional<qvad::ExchangeAccount> LiveBidStore::KnownAccount(std::string_view dsp_name, std::string_view key) const {
  std::optional<qvtables::DspLookup> lookup = accounts_.LookupKept(dsp_name, key);
  if (!lookup) return std::nullopt;
  return AccountOf(*lookup);
}

void LiveBidStore::StartRecordRequest(int64_t dsp_id, const openrtb25::BidRequest& req, RecordedThen then,
                                      Departing departing) const {
  qvmongo::StartSaveRequest25(dsp_id, req, Holding(std::move(then)), std::move(departing));
}

void LiveBidStore::StartRecordRequest(int64_t dsp_id, const openrtb3::Request& req, RecordedThen then,
                                      Departing departing) const {
  qvmongo::StartSaveRequest3(dsp_id, req, Holding(std::move(then)), std::move(departing));
}

std::unique_ptr<qvad::RecordedRequest> LiveBidStore::RecordRequest(int64_t dsp_id,
                                                                   const openrtb25::BidRequest& req) const {
  return Held(qvmongo::SaveRequest25(dsp_id, req));
}

std::unique_ptr<qvad::RecordedRequest> LiveBidStore::RecordRequest(int64_t dsp_id, const openrtb3::Request& req) const {
  return Held(qvmongo::SaveRequest3(dsp_id, req));
}

// The version picks the tag handed to qvmongo: "25" for OpenRTB 2.5 and "30" for every other
// version.
std::string LiveBidStore::UnrecordedBidId(qvad::OpenRtbVersion version) const {
  return qvmongo::UnrecordedBidId(version == qvad::OpenRtbVersion::k25 ? "25" : "30");
}

std::unique_ptr<qvad::PendingSyncPreference> LiveBidStore::StartCookieSync(const std::string& cookieid,
                                                                           std::function<void()> back) const {
  return std::make_unique<PendingCookieSync>(cache_, cookieid, std::move(back));
}

}  // namespace server
