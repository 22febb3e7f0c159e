// The MongoDB clients behind every qvmongo call: one libmongoc client pool for the process.
//
// A call takes a client for itself and gives it back on return. When every pooled client is busy a client of
// its own is opened for the call and closed after it, so no caller waits for another caller's client; with a
// pool size of 0 every call does so. Clients authenticate as Tavelund_DSP against Tavelund_DSP with
// SCRAM-SHA-1 and give up after the time limit of the settings, when connecting and in every operation.
//
// After the server could not be reached (no server found in time, a connection lost or timed out mid-command),
// Pop refuses at once until a background probe (a ping) reaches it again
// (qvextrafunc/store_backoff.h): a stalled or stopped MongoDB costs only the calls that were already waiting on
// it their time limit. Every command's failure reaches the back-off through the driver's monitoring callbacks.
#pragma once

#include <mongoc/mongoc.h>

#include <functional>
#include <string>

#include "qvextrafunc/store_backoff.h"
#include "qvmongo/error.h"
#include "settings/settings.h"

namespace qvmongo {

inline constexpr const char* kDatabase = "Tavelund_DSP";
inline constexpr const char* kUser = "Tavelund_DSP";

class ClientPool {
 public:
  // `answering` runs on the prober's thread each time the server answers again after a back-off.
  explicit ClientPool(const settings::MongoSettings& settings, std::function<void()> answering = {});
  ~ClientPool();
  ClientPool(const ClientPool&) = delete;
  ClientPool& operator=(const ClientPool&) = delete;

  // Whether a call may go to the server now: false, with the reason in `error`, when the settings make no
  // usable server address or the server failed a moment ago (the back-off). Costs one atomic load.
  bool Admit(Error& error) const;
  // A client for one call, to be handed back through Push with the same `pooled`. Null, with the reason in
  // `error`, when Admit refuses.
  mongoc_client_t* Pop(bool& pooled, Error& error);
  void Push(mongoc_client_t* client, bool pooled);

  // No server could be found or reached for a call within the time limit.
  void ServerNotFound() { backoff_.Failed(); }

  const qvextrafunc::StoreBackoff& backoff() const { return backoff_; }

 private:
  static void CommandFailed(const mongoc_apm_command_failed_t* event);
  // The back-off's probe: whether a client (a pooled one when there is one), with the login and time limits of
  // the settings, gets an answer to a ping.
  bool Probe() const;

  mongoc_apm_callbacks_t* callbacks_ = nullptr;
  mongoc_uri_t* uri_ = nullptr;
  mongoc_client_pool_t* pool_ = nullptr;  // null when every call opens its own client
  std::string uri_error_;
  qvextrafunc::StoreBackoff backoff_;  // last: its probe uses the members above
};

}  // namespace qvmongo
