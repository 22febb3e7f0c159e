#include "qvredis/redis_client.h"

#include <hiredis/hiredis.h>

#include "qvlogger/log.h"
#include "qvredis/expiry.h"

namespace qvredis {

namespace {

// hiredis copies every argument with memcpy, which must not be handed a null pointer, not even for 0 bytes.
const char* Bytes(std::string_view text) { return text.data() ? text.data() : ""; }

}  // namespace

void RedisClient::Value::FreeReply::operator()(redisReply* reply) const { freeReplyObject(reply); }

RedisClient& Initialize(const settings::RedisSettings& settings) {
  static RedisClient instance;
  instance.c.store(std::make_shared<ConnectionPool>(settings));
  if (Error err = instance.Ping()) QV_LOG("Unable to connect to redis " + err.text());
  return instance;
}

Error RedisClient::Command(int argc, const char** argv, const size_t* lengths, Value* value) const {
  std::shared_ptr<ConnectionPool> pool = c.load();
  Error error;
  Lease lease = pool->Acquire(error);
  if (!lease) return error;
  auto* reply = static_cast<redisReply*>(redisCommandArgv(lease.context(), argc, argv, lengths));
  if (reply == nullptr) return Error(lease.context()->errstr);  // the connection is closed on return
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

Error RedisClient::Get(std::string_view key, Value& value) const {
  const char* argv[] = {"GET", Bytes(key)};
  const size_t lengths[] = {3, key.size()};
  return Command(2, argv, lengths, &value);
}

Error RedisClient::Set(std::string_view key, std::string_view value, std::chrono::nanoseconds expiry) const {
  ExpiryArgument ttl = MakeExpiryArgument(expiry);
  const char* argv[] = {"SET", Bytes(key), Bytes(value), ttl.unit, ttl.digits};
  const size_t lengths[] = {3, key.size(), value.size(), 2, ttl.length};
  return Command(ttl.unit ? 5 : 3, argv, lengths, nullptr);
}

}  // namespace qvredis
