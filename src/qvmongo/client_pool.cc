#include "qvmongo/client_pool.h"

#include <charconv>
#include <mutex>
#include <utility>

#include "qvmongo/qvmongo.h"

namespace qvmongo {
namespace {

void InitDriverOnce() {
  static std::once_flag once;
  // The driver lives as long as the process; mongoc_cleanup is never called.
  std::call_once(once, [] { mongoc_init(); });
}

// "host:port", or a host alone for the default port.
mongoc_uri_t* NewUri(const std::string& address) {
  size_t colon = address.rfind(':');
  if (colon == std::string::npos) return mongoc_uri_new_for_host_port(address.c_str(), 27017);
  uint16_t port = 0;
  const char* end = address.data() + address.size();
  auto [parsed_end, ec] = std::from_chars(address.data() + colon + 1, end, port);
  if (ec != std::errc() || parsed_end != end || port == 0 || colon == 0) return nullptr;
  return mongoc_uri_new_for_host_port(address.substr(0, colon).c_str(), port);
}

}  // namespace

void ReleaseDriverBeforeRestart() { mongoc_cleanup(); }

ClientPool::ClientPool(const settings::MongoSettings& settings, std::function<void()> answering)
    : backoff_(settings.backoff, [this] { return Probe(); }) {
  backoff_.WhenAnswering(std::move(answering));
  InitDriverOnce();
  uri_ = NewUri(settings.host);
  if (uri_ == nullptr) {
    uri_error_ = "invalid MongoDB host \"" + settings.host + "\": expected host:port";
    return;
  }
  auto timeout = static_cast<int32_t>(settings.timeout.count());
  mongoc_uri_set_username(uri_, kUser);
  mongoc_uri_set_password(uri_, settings.password.c_str());
  mongoc_uri_set_auth_source(uri_, kDatabase);
  mongoc_uri_set_auth_mechanism(uri_, "SCRAM-SHA-1");
  mongoc_uri_set_option_as_bool(uri_, MONGOC_URI_DIRECTCONNECTION, true);
  mongoc_uri_set_option_as_int32(uri_, MONGOC_URI_CONNECTTIMEOUTMS, timeout);
  mongoc_uri_set_option_as_int32(uri_, MONGOC_URI_SOCKETTIMEOUTMS, timeout);
  mongoc_uri_set_option_as_int32(uri_, MONGOC_URI_SERVERSELECTIONTIMEOUTMS, timeout);
  // A retried operation would wait a second time limit on a server that just failed to answer within one;
  // the caller gets the failure instead, and the back-off spares the calls after it.
  mongoc_uri_set_option_as_bool(uri_, MONGOC_URI_RETRYWRITES, false);
  mongoc_uri_set_option_as_bool(uri_, MONGOC_URI_RETRYREADS, false);
  callbacks_ = mongoc_apm_callbacks_new();
  mongoc_apm_set_command_failed_cb(callbacks_, &ClientPool::CommandFailed);
  if (settings.pool_max > 0) {
    pool_ = mongoc_client_pool_new(uri_);
    mongoc_client_pool_set_error_api(pool_, MONGOC_ERROR_API_VERSION_2);
    mongoc_client_pool_set_apm_callbacks(pool_, callbacks_, &backoff_);
    mongoc_client_pool_max_size(pool_, settings.pool_max);
  }
}

ClientPool::~ClientPool() {
  backoff_.StopProbing();
  if (pool_) mongoc_client_pool_destroy(pool_);
  if (callbacks_) mongoc_apm_callbacks_destroy(callbacks_);
  if (uri_) mongoc_uri_destroy(uri_);
}

void ClientPool::CommandFailed(const mongoc_apm_command_failed_t* event) {
  bson_error_t error;
  mongoc_apm_command_failed_get_error(event, &error);
  auto* backoff = static_cast<qvextrafunc::StoreBackoff*>(mongoc_apm_command_failed_get_context(event));
  // A refusal by the server (a duplicate key, a bad command) is the server working; a lost or timed-out
  // connection is not.
  if (error.domain == MONGOC_ERROR_STREAM || error.domain == MONGOC_ERROR_SERVER_SELECTION) backoff->Failed();
}

bool ClientPool::Probe() const {
  // A pooled client when there is one: its ping finds the server through the pool's own view of it, so once it
  // answers, the calls that follow find it at once too, instead of waiting for the pool to look again.
  bool pooled = pool_ != nullptr;
  mongoc_client_t* client = pooled ? mongoc_client_pool_try_pop(pool_) : nullptr;
  if (client == nullptr) {
    pooled = false;
    client = uri_ ? mongoc_client_new_from_uri(uri_) : nullptr;
    if (client == nullptr) return false;
    mongoc_client_set_error_api(client, MONGOC_ERROR_API_VERSION_2);
  }
  bson_t ping = BSON_INITIALIZER;
  BSON_APPEND_INT32(&ping, "ping", 1);
  const bool answered = mongoc_client_command_simple(client, kDatabase, &ping, nullptr, nullptr, nullptr);
  bson_destroy(&ping);
  if (pooled) {
    mongoc_client_pool_push(pool_, client);
  } else {
    mongoc_client_destroy(client);
  }
  return answered;
}

bool ClientPool::Admit(Error& error) const {
  if (uri_ == nullptr) {
    error = Error(uri_error_);
    return false;
  }
  if (!backoff_.Admit()) {
    error = Error("MongoDB not asked: the server could not be reached a moment ago");
    return false;
  }
  return true;
}

mongoc_client_t* ClientPool::Pop(bool& pooled, Error& error) {
  if (!Admit(error)) return nullptr;
  pooled = pool_ != nullptr;
  mongoc_client_t* client = pooled ? mongoc_client_pool_try_pop(pool_) : nullptr;
  if (client != nullptr) return client;
  pooled = false;
  client = mongoc_client_new_from_uri(uri_);
  if (client == nullptr) {
    error = Error("cannot create a MongoDB client");
    return nullptr;
  }
  mongoc_client_set_error_api(client, MONGOC_ERROR_API_VERSION_2);
  mongoc_client_set_apm_callbacks(client, callbacks_, &backoff_);
  return client;
}

void ClientPool::Push(mongoc_client_t* client, bool pooled) {
  if (pooled) {
    mongoc_client_pool_push(pool_, client);
  } else {
    mongoc_client_destroy(client);
  }
}

}  // namespace qvmongo
