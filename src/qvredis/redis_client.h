// The process's one Redis client: records cached as their JSON text.
//
//   qvredis::RedisClient& cache = qvredis::Initialize(settings.redis);    // once, at start-up
//
//   Ccookie cookie;
//   if (qvredis::Error err = cache.GetKey(key, cookie)) { ... }           // "redis: nil" when missing
//   if (qvredis::Error err = cache.SetKey(key, cookie, std::chrono::seconds(60))) { ... }
//
// A value is the JSON of the record (json/encode.h), so a cache record declares its fields with its member
// names as keys. Keys and values travel as binary-safe arguments: any bytes can be a key, and no key or value
// can change what a command does. Every method may be called from any number of threads at once; each command
// runs on a pooled connection of its own (connection_pool.h) within the time limits of the settings, except the
// GETs: those that callers make at the same time go out together, pipelined on one connection by a thread of
// the client's (handoff/grouped_calls.h), one round trip whose replies answer each caller its own. StartGet
// hands a GET over without waiting, for a caller that has a second round trip to wait for; one started on a
// thread with a handoff::RideAlong open rides along with that thread's round trip instead: the GETs started
// there go out pipelined on one connection at the RideAlong's Send and are answered at its Collect.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "handoff/grouped_calls.h"
#include "json/decode.h"
#include "json/encode.h"
#include "qvextrafunc/published.h"
#include "qvredis/connection_pool.h"
#include "qvredis/error.h"
#include "settings/settings.h"

struct redisReply;

namespace qvredis {

class RedisClient;

// Builds the client from `settings`, sends PING and, when that fails, writes "Unable to connect to redis " and
// the error text to the log and carries on: later calls then fail one by one (each trying to connect anew)
// until Redis answers. Returns the one shared instance, the same on every call; a later call (tests,
// benchmarks) replaces its connections, and calls already running finish on the old ones, which are closed once
// every thread that used them has made a call since, or ended (qvextrafunc/published.h). `ping`, when given,
// gets the PING's outcome (a second PING right after a failed one would only meet the back-off).
RedisClient& Initialize(const settings::RedisSettings& settings, Error* ping = nullptr);

class RedisClient {
 public:
  RedisClient(const RedisClient&) = delete;
  RedisClient& operator=(const RedisClient&) = delete;

  Error Ping() const;

  // GET of `key`, decoded as JSON into a fresh T that replaces `destination` only when all went well: on a
  // missing key (Error::Nil), a failed read or a value that does not decode, `destination` is untouched. A
  // stored JSON null reads as an empty T.
  template <typename T>
  Error GetKey(std::string_view key, T& destination) const;

  // SET of `key` to the JSON of `value` with `expiry`: whole seconds go as EX, anything else as PX in
  // milliseconds, and 0 stores the key without expiry (expiry.h).
  template <typename T>
  Error SetKey(std::string_view key, const T& value, std::chrono::nanoseconds expiry) const;

  // A reply text, held until the Value is destroyed.
  class Value {
   public:
    Value() = default;
    std::string_view text() const { return text_; }

   private:
    friend class RedisClient;
    struct FreeReply {
      void operator()(redisReply* reply) const;
    };
    std::unique_ptr<redisReply, FreeReply> reply_;
    std::string_view text_;
  };

  // The untyped forms under GetKey and SetKey: the stored bytes as they are. Get waits for the group it goes
  // out in; a failed round trip fails every GET of its group with the connection's error.
  Error Get(std::string_view key, Value& value) const;
  Error Set(std::string_view key, std::string_view value, std::chrono::nanoseconds expiry) const;

  // Decodes `value` as GetKey does: a fresh T that replaces `destination` only when the JSON decodes.
  template <typename T>
  static Error DecodeValue(const Value& value, T& destination);

 private:
  // One GET handed to the group thread, and what it answers.
  struct GetCall {
    std::string_view key;
    Value* value;
    Error err = Error("redis: not asked");  // until its reply is read
    std::function<void()> then;             // handoff/grouped_calls.h
  };
  // The connections and the GET group thread of one Initialize.
  struct Connections;
  // The GETs riding along with one RideAlong.
  class RidingGets;

 public:
  // A GET that went out with StartGet and has not been waited for. Its key and value must stay put until Wait
  // has returned or the PendingGet is gone; one dropped without Wait waits in its destructor.
  class PendingGet {
   public:
    PendingGet(const PendingGet&) = delete;
    PendingGet& operator=(const PendingGet&) = delete;

    // Whether Wait would return at once.
    bool Ready() const { return ticket_.Done(); }

    // What Get would have answered, `value` filled in as Get fills it. Once.
    Error Wait() {
      ticket_.Wait();
      return std::move(call_.err);
    }

   private:
    friend class RedisClient;
    // Hands the GET to `connections`' group thread, or to the RideAlong open on this thread when it `may_ride`,
    // unless their back-off refuses it.
    PendingGet(const std::shared_ptr<Connections>& connections, std::string_view key, Value& value,
               std::function<void()> back, bool may_ride);
    GetCall call_;
    handoff::PendingCall ticket_;  // last: waits for the call before it goes
  };

  // Get without the wait: the GET goes out with the next group while the caller does other work, and Wait on
  // the result collects it. A GET the back-off refuses is refused here, on the caller's thread, as Get is.
  // `back`, when given, runs once Wait would return at once (Ready): on the GET's group thread (the thread of the
  // RideAlong it rode with), or here when the GET is refused. It must not block. A GET riding along is not
  // answered before its RideAlong's Collect: its thread must not Wait for it before then.
  PendingGet StartGet(std::string_view key, Value& value, std::function<void()> back = nullptr) const;

 private:
  friend RedisClient& Initialize(const settings::RedisSettings& settings, Error* ping);
  RedisClient() = default;

  // Runs one command on a pooled connection and hands its reply to `value` (null for a command whose reply is
  // only checked for errors).
  Error Command(int argc, const char** argv, const size_t* lengths, Value* value) const;

  // Sends the GETs of `group` pipelined on one connection of `pool` and reads each one's reply.
  static void RunGets(ConnectionPool& pool, std::span<GetCall* const> group);
  // RunGets in two halves: the GETs sent on `lease` (taken from `pool` here) and, later, their replies read. A
  // failure fails every GET of the group with its error and leaves `lease` empty.
  static void SendGets(ConnectionPool& pool, std::span<GetCall* const> group, std::optional<Lease>& lease);
  static void ReadReplies(Lease& lease, std::span<GetCall* const> group);
  // Classifies `reply` (owned from here on) and hands its text to `value` when there is one.
  static Error TakeReply(redisReply* reply, Value* value);

  // The client: the connections in use now. Replaced as a whole by Initialize; read by every call without a
  // lock (published.h), each call finishing on the connections it read.
  qvextrafunc::Published<Connections> c;
};

template <typename T>
Error RedisClient::GetKey(std::string_view key, T& destination) const {
  Value value;
  if (Error err = Get(key, value)) return err;
  return DecodeValue(value, destination);
}

template <typename T>
Error RedisClient::DecodeValue(const Value& value, T& destination) {
  T fresh{};
  qvjson::DecodeResult result = qvjson::Decode(value.text(), fresh);
  if (!result.ok() && result.status != qvjson::DecodeStatus::kNull) {
    return Error(qvjson::DescribeDecodeResult(result));
  }
  destination = std::move(fresh);
  return Error();
}

template <typename T>
Error RedisClient::SetKey(std::string_view key, const T& value, std::chrono::nanoseconds expiry) const {
  thread_local std::string json;  // keeps its capacity from one call to the next
  json.clear();
  qvjson::EncodeStatus status = qvjson::Encode(value, json);
  if (status != qvjson::EncodeStatus::kOk) return Error(qvjson::DescribeEncodeStatus(status));
  return Set(key, json, expiry);
}

}  // namespace qvredis
