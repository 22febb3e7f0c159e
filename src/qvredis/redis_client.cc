#include "qvredis/redis_client.h"

#include <hiredis/hiredis.h>

#include "handoff/grouped_calls.h"
#include "handoff/ride_along.h"
#include "qvlogger/log.h"
#include "qvlogger/recovered_failure.h"
#include "qvredis/expiry.h"

namespace qvredis {
namespace {

// What a group of GETs does with a failure caught on its way (handoff::OnFailure).
void LogCaughtFailure() { qvlogger::LogCurrentFailure(); }

}  // namespace

struct RedisClient::Connections {
  explicit Connections(const settings::RedisSettings& settings)
      : pool(settings),
        gets(
            "qv-redis-get", [this](std::span<GetCall* const> group) { RunGets(pool, group); }, LogCaughtFailure) {}

  ConnectionPool pool;
  handoff::GroupedCalls<GetCall> gets;  // after the pool, which its thread uses
};

namespace {

// hiredis copies every argument with memcpy, which must not be handed a null pointer, not even for 0 bytes.
const char* Bytes(std::string_view text) { return text.data() ? text.data() : ""; }

}  // namespace

void RedisClient::Value::FreeReply::operator()(redisReply* reply) const { freeReplyObject(reply); }

RedisClient& Initialize(const settings::RedisSettings& settings, Error* ping) {
  static RedisClient instance;
  instance.c.Publish(std::make_shared<RedisClient::Connections>(settings));
  Error err = instance.Ping();
  if (err) QV_LOG("Unable to connect to redis " + err.text());
  if (ping) *ping = std::move(err);
  return instance;
}

Error RedisClient::Command(int argc, const char** argv, const size_t* lengths, Value* value) const {
  // This thread's copy keeps them alive for the call: nothing in it reads the client again.
  Connections* connections = c.Read().get();
  Error error;
  Lease lease = connections->pool.Acquire(error);
  if (!lease) return error;
  auto* reply = static_cast<redisReply*>(redisCommandArgv(lease.context(), argc, argv, lengths));
  if (reply == nullptr) return Error(lease.context()->errstr);  // the connection is closed on return
  return TakeReply(reply, value);
}

Error RedisClient::TakeReply(redisReply* reply, Value* value) {
  std::unique_ptr<redisReply, Value::FreeReply> held(reply);
  switch (reply->type) {
    case REDIS_REPLY_ERROR:
      return Error(std::string(reply->str, reply->len));
    case REDIS_REPLY_NIL:
      return Error::Nil();
    default:
      break;
  }
  if (value) {
    value->text_ = std::string_view(reply->str ? reply->str : "", reply->str ? reply->len : 0);
    value->reply_ = std::move(held);
  }
  return Error();
}

Error RedisClient::Ping() const {
  const char* argv[] = {"PING"};
  const size_t lengths[] = {4};
  return Command(1, argv, lengths, nullptr);
}

// The GETs started on one thread while its RideAlong boards: sent at the RideAlong's Send, answered at its
// Collect, where their callers are woken together and their `back`s run, as a group thread would.
class RedisClient::RidingGets final : public handoff::RideAlong::Passenger {
 public:
  // `connections` stay alive until the GETs are answered, whatever Initialize does meanwhile.
  explicit RidingGets(std::shared_ptr<Connections> connections) : connections_(std::move(connections)) {}

  handoff::PendingCall Add(GetCall& call) {
    calls_.push_back(&call);
    return handoff::PendingCall(done_);
  }

  void Send() override {
    try {
      SendGets(connections_->pool, calls_, lease_);
    } catch (...) {
      Fail();
    }
  }

  void Collect() override {
    try {
      if (lease_) ReadReplies(*lease_, calls_);
    } catch (...) {
      Fail();
    }
    lease_.reset();  // back to the pool before the callers wake
    std::vector<std::function<void()>> thens;
    handoff::FinishGroup<GetCall>(calls_, done_.get(), thens, LogCaughtFailure);
  }

 private:
  // Only for what cannot happen short of memory running out: no caller is left without an answer, and the
  // connection, which may hold replies nobody read, is closed rather than pooled.
  void Fail() {
    qvlogger::LogCurrentFailure();
    for (GetCall* call : calls_) call->err = Error("redis: not asked");
    if (lease_) lease_->context()->err = REDIS_ERR_OTHER;
    lease_.reset();
  }

  const std::shared_ptr<Connections> connections_;
  std::vector<GetCall*> calls_;
  const std::shared_ptr<handoff::Completion> done_ = std::make_shared<handoff::Completion>();
  std::optional<Lease> lease_;
};

Error RedisClient::Get(std::string_view key, Value& value) const {
  // Never rides along: this thread waits for it at once.
  return PendingGet(c.Read(), key, value, nullptr, false).Wait();
}

RedisClient::PendingGet RedisClient::StartGet(std::string_view key, Value& value, std::function<void()> back) const {
  // The connections need to live only while the GET is handed over: connections that go later run the GETs
  // still waiting for their group thread before they close, and the PendingGet waits on its group alone.
  return PendingGet(c.Read(), key, value, std::move(back), true);
}

RedisClient::PendingGet::PendingGet(const std::shared_ptr<Connections>& connections, std::string_view key, Value& value,
                                    std::function<void()> back, bool may_ride)
    : call_{.key = key, .value = &value, .then = std::move(back)} {
  Error refused;
  if (!connections->pool.Admit(refused)) {
    call_.err = std::move(refused);
    if (auto then = std::exchange(call_.then, nullptr)) then();
    return;
  }
  if (handoff::RideAlong* ride_along = may_ride ? handoff::RideAlong::Current() : nullptr) {
    auto* gets = static_cast<RidingGets*>(ride_along->Boarded(connections.get()));
    if (!gets) {
      gets = static_cast<RidingGets*>(&ride_along->Board(connections.get(), std::make_unique<RidingGets>(connections)));
    }
    ticket_ = gets->Add(call_);
    return;
  }
  ticket_ = connections->gets.Start(call_);
}

void RedisClient::RunGets(ConnectionPool& pool, std::span<GetCall* const> group) {
  std::optional<Lease> lease;
  SendGets(pool, group, lease);
  if (lease) ReadReplies(*lease, group);
}

void RedisClient::SendGets(ConnectionPool& pool, std::span<GetCall* const> group, std::optional<Lease>& lease) {
  // Acquire asks the back-off once more: GETs that waited while Redis failed under an earlier group fail at
  // once instead of waiting out a second time limit.
  Error error;
  lease.emplace(pool.Acquire(error));
  if (!*lease) {
    for (GetCall* call : group) call->err = error;
    lease.reset();
    return;
  }
  redisContext* context = lease->context();
  bool sent = true;
  for (GetCall* call : group) {
    const char* argv[] = {"GET", Bytes(call->key)};
    const size_t lengths[] = {3, call->key.size()};
    // Only buffers the command: they all go out below, in one write as a rule.
    if (redisAppendCommandArgv(context, 2, argv, lengths) != REDIS_OK) {
      sent = false;
      break;
    }
  }
  for (int done = 0; sent && !done;) sent = redisBufferWrite(context, &done) == REDIS_OK;
  if (!sent) {
    for (GetCall* failed : group) failed->err = Error(context->errstr);
    lease.reset();  // the connection failed: closed on return
  }
}

void RedisClient::ReadReplies(Lease& lease, std::span<GetCall* const> group) {
  redisContext* context = lease.context();
  for (size_t i = 0; i < group.size(); ++i) {
    void* reply = nullptr;
    if (redisGetReply(context, &reply) != REDIS_OK || reply == nullptr) {
      // The connection failed: this GET and the ones after it have no reply (it is closed on return).
      for (size_t k = i; k < group.size(); ++k) group[k]->err = Error(context->errstr);
      return;
    }
    group[i]->err = TakeReply(static_cast<redisReply*>(reply), group[i]->value);
  }
}

Error RedisClient::Set(std::string_view key, std::string_view value, std::chrono::nanoseconds expiry) const {
  ExpiryArgument ttl = MakeExpiryArgument(expiry);
  const char* argv[] = {"SET", Bytes(key), Bytes(value), ttl.unit, ttl.digits};
  const size_t lengths[] = {3, key.size(), value.size(), 2, ttl.length};
  return Command(ttl.unit ? 5 : 3, argv, lengths, nullptr);
}

}  // namespace qvredis
