// What a bid pipeline needs from the stores, as one interface: the calling exchange's account, the request
// record (and through it the response record), a bid id for callers that are not recorded, and the viewer's
// cookie-sync preference. The live store is bound at the composition root (server/wiring.h: LiveBidStore);
// tests give a fake. Every call may come from many threads at once.
//
// Nothing here throws for a store failure: a failed read answers as "nothing found" (and is logged by the
// store), a failed write answers null or false.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "openrtb/openrtb25/bid_request.h"
#include "openrtb/openrtb3/request.h"

namespace qvad {

enum class OpenRtbVersion { k25, k30 };

// The exchange account of a bid request's caller.
struct ExchangeAccount {
  int64_t id = 0;  // 0: no account matched
  std::string dmp_pixel;
  std::string web_response_type;
  std::string video_response_type;
  std::string digital_signature;
  // Set when the store could not be asked: then nothing is known about the caller. Holds the store's error
  // text, which never carries the caller's key.
  std::optional<std::string> store_failure;
  // No account matched, yet one has the caller's name: the caller's key is wrong (only for the log).
  bool name_known = false;
};

// The ad and campaign a viewer last clicked, which later bids prefer; both 0 when there is none.
struct SyncPreference {
  int64_t adid = 0;
  int64_t campaignid = 0;
};

// A request the store has recorded. It carries the bid id and whatever the store keeps to write the response
// record beside the request.
class RecordedRequest {
 public:
  virtual ~RecordedRequest() = default;

  // The bid id: the answer's id and the key of every notice and tracking URL of its bids.
  virtual const std::string& BidId() const = 0;
  // What follows a response record once it is stored or has failed (the failure already logged): whether it was
  // stored, and the answer JSON it was given.
  using AfterRecord = std::function<void(bool stored, const std::string& response_json)>;
  // Queues the response record of this request: the answer map `response_json` (compact JSON) made by exchange
  // `dsp_id`'s request, naming `ad_id`; `then` runs once after its insert, on the store's writer thread. With
  // `wait` false this never blocks: when the store's queue is full nothing is queued, both arguments are left
  // as they were and the result is false. With `wait` it waits for room. True once queued; the arguments have
  // then been taken. The store keeps alive what the record needs.
  virtual bool RecordResponse(int64_t dsp_id, int64_t ad_id, std::string& response_json, AfterRecord& then,
                              bool wait) const = 0;
};

// A viewer's preference read that has begun (BidStore::StartCookieSync): the read runs while the caller does
// other work, and Take collects it. Dropped without Take, the read is abandoned and logs nothing.
class PendingSyncPreference {
 public:
  virtual ~PendingSyncPreference() = default;
  // The preference; zeros when none or when the store fails. Once.
  virtual SyncPreference Take() = 0;
  // The preference when it is at hand without a wait or a further round trip: then taken, as Take. Nothing
  // otherwise, and Take is still to be called. A read that never waits answers as Take.
  virtual std::optional<SyncPreference> TakeIfAtHand() { return Take(); }
};

class BidStore {
 public:
  virtual ~BidStore() = default;

  // The active account named `dsp_name` whose key is `key`; id 0 when none matches, store_failure set when the
  // store fails.
  virtual ExchangeAccount Account(std::string_view dsp_name, std::string_view key) const = 0;
  // Records the request of exchange `dsp_id`; null when it could not be recorded.
  virtual std::unique_ptr<RecordedRequest> RecordRequest(int64_t dsp_id, const openrtb25::BidRequest& req) const = 0;
  virtual std::unique_ptr<RecordedRequest> RecordRequest(int64_t dsp_id, const openrtb3::Request& req) const = 0;
  // A fresh bid id of `version` for an answer that is not recorded (an unknown caller).
  virtual std::string UnrecordedBidId(OpenRtbVersion version) const = 0;
  // The account as Account gives it when finding it needs no store round trip; nothing when it does (then ask
  // Account where waiting is allowed). A store that never waits answers as Account does.
  virtual std::optional<ExchangeAccount> KnownAccount(std::string_view dsp_name, std::string_view key) const {
    return Account(dsp_name, key);
  }
  // Records the request as RecordRequest does, without waiting: `then` gets the recorded request (null when it
  // could not be recorded) once, on any thread, possibly before this returns; `req` may go once this returns.
  // `then` must not block. `departing` (when given) runs once before `then`, as the record goes out to the store
  // together with those of other requests, so that what it starts goes out in groups too; it should not throw
  // (the live store logs what it throws as a recovered failure). A store that never waits records at once, here.
  using RecordedThen = std::function<void(std::unique_ptr<RecordedRequest>)>;
  using Departing = std::function<void()>;
  virtual void StartRecordRequest(int64_t dsp_id, const openrtb25::BidRequest& req, RecordedThen then,
                                  Departing departing) const {
    if (departing) departing();
    then(RecordRequest(dsp_id, req));
  }
  virtual void StartRecordRequest(int64_t dsp_id, const openrtb3::Request& req, RecordedThen then,
                                  Departing departing) const {
    if (departing) departing();
    then(RecordRequest(dsp_id, req));
  }
  // Begins reading the viewer `cookieid`'s preference: its round trip is under way when this returns, and the
  // handle's Take gives it (zeros when none or when the store fails), so a pipeline waits once for it and the
  // request record together. Never null.
  // `back` (may be empty) runs once the read is back, so that TakeIfAtHand no longer declines for a read still
  // out: on any thread, possibly before this returns, at most once. It must not block.
  virtual std::unique_ptr<PendingSyncPreference> StartCookieSync(const std::string& cookieid,
                                                                 std::function<void()> back) const = 0;
};

}  // namespace qvad
