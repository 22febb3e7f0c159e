// The MongoDB clients behind every qvmongo call: one libmongoc client pool for the process.
//
// A call takes a client for itself and gives it back on return. When every pooled client is busy a client of
// its own is opened for the call and closed after it, so no caller waits for another caller's client; with a
// pool size of 0 every call does so. Clients authenticate as Tavelund_DSP against Tavelund_DSP with
// SCRAM-SHA-1 and give up after the time limit of the settings, when connecting and in every operation.
#pragma once

#include <mongoc/mongoc.h>

#include <string>

#include "qvmongo/error.h"
#include "settings/settings.h"

namespace qvmongo {

inline constexpr const char* kDatabase = "Tavelund_DSP";
inline constexpr const char* kUser = "Tavelund_DSP";

class ClientPool {
 public:
  explicit ClientPool(const settings::MongoSettings& settings);
  ~ClientPool();
  ClientPool(const ClientPool&) = delete;
  ClientPool& operator=(const ClientPool&) = delete;

  // A client for one call, to be handed back through Push with the same `pooled`. Null, with the reason in
  // `error`, when the settings make no usable server address.
  mongoc_client_t* Pop(bool& pooled, Error& error);
  void Push(mongoc_client_t* client, bool pooled);

 private:
  mongoc_uri_t* uri_ = nullptr;
  mongoc_client_pool_t* pool_ = nullptr;  // null when every call opens its own client
  std::string uri_error_;
};

}  // namespace qvmongo
