// MongoDB connections: every MongoDB operation of the bidder reaches the database Tavelund_DSP through these.
//
//   qvmongo::Initialize(settings.mongo);                  // once, at start-up
//
//   qvmongo::CollectionResult opened = qvmongo::MongoCollection("qvrequest_" + stamp);
//   if (opened.err) return false;                          // already written to the log
//   mongoc_collection_insert_one(opened.collection.get(), &document, nullptr, nullptr, &error);
//   // the client goes back when `opened` goes out of scope
//
// Every function may be called from any number of threads at once; each call holds a client of its own
// (client_pool.h) until what it returned is destroyed. A writer thread that inserts all the time keeps its
// collection open instead (KeptCollection).
#pragma once

#include <mongoc/mongoc.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "qvmongo/client_pool.h"
#include "qvmongo/error.h"
#include "settings/settings.h"

namespace qvmongo {

// Sets the server, password, time limit and pool size of every later call. Called at start-up; a later call
// (tests, benchmarks) replaces the pool, and calls already running finish on the old one, which is closed once
// every thread that used it has made a call since, or ended (qvextrafunc/published.h).
void Initialize(const settings::MongoSettings& settings);

struct ConnectResult;
struct CollectionResult;
ConnectResult MongoConnect();
CollectionResult MongoCollection(std::string_view collectionName);

// One client, held by one call; given back when destroyed.
class Connection {
 public:
  Connection() = default;
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  ~Connection();

  explicit operator bool() const { return client_ != nullptr; }
  mongoc_client_t* get() const { return client_; }
  ClientPool* pool() const { return pool_.get(); }

 private:
  friend ConnectResult MongoConnect();
  void Release();

  std::shared_ptr<ClientPool> pool_;
  mongoc_client_t* client_ = nullptr;
  bool pooled_ = false;
};

struct ConnectResult {
  Connection connection;
  Error err;
};

// A client whose server has been found within the time limit. When none is, or the back-off refuses the call,
// writes "Error in connecting to MongoDB! " and the reason to the log and returns that error with no client. A
// refused login shows at the first operation, as that operation's error.
ConnectResult MongoConnect();

// A collection of Tavelund_DSP with the client it lives on.
class Collection {
 public:
  Collection() = default;
  Collection(Collection&& other) noexcept;
  Collection& operator=(Collection&& other) noexcept;
  ~Collection();

  explicit operator bool() const { return collection_ != nullptr; }
  mongoc_collection_t* get() const { return collection_; }
  const Connection& connection() const { return connection_; }

 private:
  friend CollectionResult MongoCollection(std::string_view collectionName);

  Connection connection_;
  mongoc_collection_t* collection_ = nullptr;
};

struct CollectionResult {
  Collection collection;
  Error err;
};

// The collection `collectionName` on a client of its own, or MongoConnect's error (logged there).
CollectionResult MongoCollection(std::string_view collectionName);

// Whether a call may go to MongoDB now, as MongoConnect asks it (the back-off); when not, writes MongoConnect's
// line to the log. For a call that goes out later in a group (request_writer.h): asked on its caller's thread,
// it is refused at once instead of after the hand-off.
bool AdmitCall();

// What MongoDB's back-off (client_pool.h) knows at this moment, for a writer that keeps records back while
// MongoDB does not answer and sends them again once it does.
struct MongoState {
  const ClientPool* pool = nullptr;  // whose back-off: a pool that Initialize put in its place starts afresh
  qvextrafunc::StoreBackoff::Seen seen;

  // Whether MongoDB has answered again since `before` was seen (or the pool was replaced since).
  bool AnsweredSince(const MongoState& before) const {
    return pool != before.pool || seen.answered_again != before.seen.answered_again;
  }
};
MongoState CurrentMongoState();

// Runs `listener` on the prober's thread each time MongoDB answers again after a back-off, once calls go to it
// again. One for the process (the response writer's); a later call replaces it. It must not block.
void WhenMongoAnswersAgain(std::function<void()> listener);

// A collection that a writer thread keeps open from one insert to the next: its client is taken and its server
// found once, not for every insert, and the collection handle is made once. One thread at a time.
class KeptCollection {
 public:
  // The collection `name`: the one kept, or a fresh one through MongoCollection when none is kept, the name has
  // changed (a new quarter hour) or Initialize has replaced the pool since. The back-off is asked every time.
  // Null when refused or not connected (logged as MongoConnect logs it).
  mongoc_collection_t* Open(std::string_view name);
  // An operation on the collection failed with `error`: the client goes back, so that the next Open finds the
  // server anew, and a server that could not be found or reached counts as a failure with the back-off (the
  // driver tells it only of commands that were sent).
  void Failed(const bson_error_t& error);

 private:
  std::string name_;
  Collection collection_;
};

}  // namespace qvmongo
