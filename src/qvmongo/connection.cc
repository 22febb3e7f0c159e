/*
 * Keeps the process's current ClientPool in a Published slot and hands out RAII wrappers over its
 * clients. MongoConnect reads the current pool, pops a client and confirms a server can be
 * selected. MongoCollection builds on it, and KeptCollection keeps one open collection across
 * calls, reopening it when the name or the published pool changes. Each Connection holds a shared
 * pointer to its pool, so a client goes back to the pool it came from even after Initialize
 * publishes another. The back-off's "answering again" callback is routed through a listener slot
 * with its own lock.
 */
#include "qvmongo/connection.h"

#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "qvextrafunc/published.h"
#include "qvlogger/log.h"
#include "qvmongo/qvmongo.h"

namespace qvmongo {
namespace {

// Read by every call without a lock; a connection holds on to the pool it came from.
qvextrafunc::Published<ClientPool>& CurrentPool() {
  static qvextrafunc::Published<ClientPool> pool;
  return pool;
}

// The listener of WhenMongoAnswersAgain.
struct AnsweringListener {
  std::mutex mutex;
  std::function<void()> listener;
};

AnsweringListener& Listener() {
  static AnsweringListener* const listener = new AnsweringListener();  // never destroyed: the prober may call late
  return *listener;
}

// The listener is copied under the lock and called outside it, so a listener that calls
// WhenMongoAnswersAgain does not block on the same mutex.
void TellAnsweringAgain() {
  std::function<void()> listener;
  {
    std::lock_guard lock(Listener().mutex);
    listener = Listener().listener;
  }
  if (listener) listener();
}

}  // namespace

// Each call publishes a new pool; connections already handed out keep the old one alive through
// their shared pointer until they are released.
void Initialize(const settings::MongoSettings& settings) {
  CurrentPool().Publish(std::make_shared<ClientPool>(settings, &TellAnsweringAgain));
}

MongoState CurrentMongoState() {
  const std::shared_ptr<ClientPool>& pool = CurrentPool().Read();
  // Before Initialize, a default-constructed state is returned.
  if (!pool) return {};
  return {pool.get(), pool->backoff().Look()};
}

void WhenMongoAnswersAgain(std::function<void()> listener) {
  std::lock_guard lock(Listener().mutex);
  Listener().listener = std::move(listener);
}

ServerCheck CheckServer() {
  ServerCheck check;
  // Going through MongoConnect means the back-off and server selection apply; a refusal there is
  // reported as the failure, and login_refused stays unset.
  ConnectResult connected = MongoConnect();
  if (connected.err) {
    check.failure = connected.err.text();
    return check;
  }
  bson_t ping = BSON_INITIALIZER;
  BSON_APPEND_INT32(&ping, "ping", 1);
  bson_error_t error;
  if (!mongoc_client_command_simple(connected.connection.get(), kDatabase, &ping, nullptr, nullptr, &error)) {
    check.failure = error.message;
    // The driver's own login step, or the server's "AuthenticationFailed" (18).
    check.login_refused = (error.domain == MONGOC_ERROR_CLIENT && error.code == MONGOC_ERROR_CLIENT_AUTHENTICATE) ||
                          (error.domain == MONGOC_ERROR_SERVER && error.code == 18);
  }
  bson_destroy(&ping);
  return check;
}

// The moved-from connection is left without a client, so its destructor pushes nothing back.
Connection::Connection(Connection&& other) noexcept
    : pool_(std::move(other.pool_)), client_(std::exchange(other.client_, nullptr)), pooled_(other.pooled_) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    // This connection's own client goes back to its own pool before the other's pool takes its
    // place.
    Release();
    pool_ = std::move(other.pool_);
    client_ = std::exchange(other.client_, nullptr);
    pooled_ = other.pooled_;
  }
  return *this;
}

Connection::~Connection() { Release(); }

void Connection::Release() {
  // The client is handed back with the same pooled flag Pop gave, so a private client is destroyed
  // instead of being pushed into the pool.
  if (client_) pool_->Push(std::exchange(client_, nullptr), pooled_);
  pool_.reset();
}

ConnectResult MongoConnect() {
  ConnectResult result;
  Connection& connection = result.connection;
  // The pool is held before popping so Release can later return the client to that same pool.
  connection.pool_ = CurrentPool().Read();
  if (!connection.pool_) {
    result.err = Error("MongoDB access used before qvmongo::Initialize");
  } else {
    connection.client_ = connection.pool_->Pop(connection.pooled_, result.err);
  }
  if (connection.client_) {
    bson_error_t error;
    // Selecting a writable server confirms that the client reaches one. On failure, the back-off
    // is told and the client is handed back at once.
    mongoc_server_description_t* server = mongoc_client_select_server(connection.client_, true, nullptr, &error);
    if (server) {
      mongoc_server_description_destroy(server);
      return result;
    }
    result.err = Error(error.message);
    connection.pool_->ServerNotFound();
    connection.Release();
  }
  // Reached on every failure: no pool, an Admit refusal, no client created or no server selected.
  QV_LOG("Error in connecting to MongoDB! ", result.err);
  return result;
}

Collection::Collection(Collection&& other) noexcept
    : connection_(std::move(other.connection_)), collection_(std::exchange(other.collection_, nullptr)) {}

Collection& Collection::operator=(Collection&& other) noexcept {
  if (this != &other) {
    // This collection is destroyed while its own connection is still held, and only then is the
    // other's connection taken.
    if (collection_) mongoc_collection_destroy(collection_);
    collection_ = std::exchange(other.collection_, nullptr);
    connection_ = std::move(other.connection_);
  }
  return *this;
}

Collection::~Collection() {
  // The collection is released before the client it lives on goes back.
  if (collection_) mongoc_collection_destroy(collection_);
}

CollectionResult MongoCollection(std::string_view collectionName) {
  CollectionResult result;
  ConnectResult connected = MongoConnect();
  if (connected.err) {
    result.err = std::move(connected.err);
    return result;
  }
  result.collection.connection_ = std::move(connected.connection);
  // The name is copied into a std::string to get the terminating NUL that the driver needs.
  result.collection.collection_ =
      mongoc_client_get_collection(result.collection.connection_.get(), kDatabase, std::string(collectionName).c_str());
  return result;
}

bool AdmitCall() {
  const std::shared_ptr<ClientPool>& pool = CurrentPool().Read();
  // The error starts as the no-Initialize message; Admit overwrites it when a pool exists.
  Error error("MongoDB access used before qvmongo::Initialize");
  if (pool && pool->Admit(error)) return true;
  QV_LOG("Error in connecting to MongoDB! ", error);
  return false;
}

mongoc_collection_t* KeptCollection::Open(std::string_view name) {
  // A kept collection is dropped when another name is asked for or when Initialize has published a
  // new pool since it was opened.
  if (collection_ && (name_ != name || collection_.connection().pool() != CurrentPool().Read().get())) {
    collection_ = Collection();
  }
  if (collection_) {
    Error refused;
    // A kept collection still goes through Admit, so the back-off refuses it just as it would a
    // fresh one.
    if (!collection_.connection().pool()->Admit(refused)) {
      QV_LOG("Error in connecting to MongoDB! ", refused);
      return nullptr;
    }
    return collection_.get();
  }
  CollectionResult opened = MongoCollection(name);
  // MongoConnect has already logged the failure, and the kept state stays empty.
  if (opened.err) return nullptr;
  name_ = name;
  collection_ = std::move(opened.collection);
  return collection_.get();
}

void KeptCollection::Failed(const bson_error_t& error) {
  // A stream error counts too: one that came before any command was sent (the driver reports none) is no less a
  // server out of reach, and counting one it did report again changes nothing.
  if (collection_ && (error.domain == MONGOC_ERROR_SERVER_SELECTION || error.domain == MONGOC_ERROR_STREAM)) {
    collection_.connection().pool()->ServerNotFound();
  }
  // The collection is dropped on every failure, so the next Open starts from a freshly popped
  // client.
  collection_ = Collection();
}

}  // namespace qvmongo
