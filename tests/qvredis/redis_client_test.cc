#include "qvredis/redis_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <hiredis/hiredis.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "handoff/ride_along.h"
#include "support/redis_test_env.h"
#include "support/store_testing.h"

namespace {

using namespace std::chrono_literals;
using qvredis_testing::RedisTest;
using qvredis_testing::SyncRecord;

struct TextRecord {
  std::string Text;
  QV_RECORD_FIELDS(TextRecord, QV_FIELD(Text, "Text", qvjson::kAlways))
};

TEST_F(RedisTest, MissingKeyIsNilAndLeavesTheRecordAlone) {
  SyncRecord record{5, 6};
  qvredis::Error err = cache_->GetKey(Key("absent"), record);
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.IsNil());
  EXPECT_EQ(err.text(), "redis: nil");
  EXPECT_EQ(record.Adid, 5);
  EXPECT_EQ(record.Campaignid, 6);
}

TEST_F(RedisTest, StoredRecordReadsBackAsItsJson) {
  ASSERT_FALSE(cache_->SetKey(Key("sync"), SyncRecord{12, 7}, 60s));
  SyncRecord record;
  ASSERT_FALSE(cache_->GetKey(Key("sync"), record));
  EXPECT_EQ(record.Adid, 12);
  EXPECT_EQ(record.Campaignid, 7);
  qvredis::RedisClient::Value raw;
  ASSERT_FALSE(cache_->Get(Key("sync"), raw));
  EXPECT_EQ(raw.text(), R"({"Adid":12,"Campaignid":7})");
}

TEST_F(RedisTest, UndecodableValueFailsAndLeavesTheRecordAlone) {
  ASSERT_FALSE(cache_->Set(Key("bad"), R"({"Adid":"twelve"})", 60s));
  SyncRecord record{5, 6};
  qvredis::Error err = cache_->GetKey(Key("bad"), record);
  ASSERT_TRUE(err);
  EXPECT_FALSE(err.IsNil());
  EXPECT_EQ(record.Adid, 5);
  EXPECT_EQ(record.Campaignid, 6);
}

// An empty list is cached as null; reading it back is a hit with an empty list, not a failure.
TEST_F(RedisTest, StoredNullReadsAsAnEmptyValue) {
  ASSERT_FALSE(cache_->SetKey(Key("empty"), qvjson::List<SyncRecord>(), 60s));
  qvjson::List<SyncRecord> list{SyncRecord{1, 2}};
  ASSERT_FALSE(cache_->GetKey(Key("empty"), list));
  EXPECT_TRUE(list.empty());
}

TEST_F(RedisTest, KeysAndValuesAreBinarySafe) {
  const std::string prefix = Key("bin");
  const std::string key = prefix + std::string("\0 x\r\nSET injected 1\r\n", 22);
  const std::string text = "line\r\n*3\r\n$3\r\nDEL\r\n\0end";
  ASSERT_FALSE(cache_->SetKey(key, TextRecord{text}, 60s));
  TextRecord back;
  ASSERT_FALSE(cache_->GetKey(key, back));
  EXPECT_EQ(back.Text, text);
  TextRecord none;
  EXPECT_TRUE(cache_->GetKey(prefix, none).IsNil());
  EXPECT_TRUE(cache_->GetKey("injected", none).IsNil());
}

// What reaches the server, read from MONITOR on a connection of the test's own.
TEST_F(RedisTest, ExpiryTravelsAsWholeSecondsOrMilliseconds) {
  const std::string& address = settings_.redis.address;
  redisContext* monitor =
      redisConnect(address.substr(0, address.rfind(':')).c_str(), std::stoi(address.substr(address.rfind(':') + 1)));
  ASSERT_TRUE(monitor && monitor->err == 0);
  redisSetTimeout(monitor, timeval{10, 0});
  freeReplyObject(redisCommand(monitor, "MONITOR"));

  struct Case {
    std::chrono::nanoseconds expiry;
    std::string arguments;  // after the key and the value
  };
  const Case cases[] = {{1500ms, R"( "PX" "1500")"}, {60s, R"( "EX" "60")"}, {0s, ""}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::string key = Key(std::to_string(i));
    ASSERT_FALSE(cache_->SetKey(key, 7, cases[i].expiry));
    const std::string wanted = "\"SET\" \"" + key + "\" \"7\"";
    std::string seen;
    while (seen.find(wanted) == std::string::npos) {  // other tests' commands pass by too
      void* reply = nullptr;
      ASSERT_EQ(redisGetReply(monitor, &reply), REDIS_OK) << monitor->errstr;
      seen.assign(static_cast<redisReply*>(reply)->str);
      freeReplyObject(reply);
    }
    EXPECT_EQ(seen.substr(seen.find(wanted) + wanted.size()), cases[i].arguments) << seen;
  }
  redisFree(monitor);
}

TEST_F(RedisTest, UnreachableRedisIsLoggedAtStartAndEveryCallFails) {
  store_testing::LogCapture log;
  UseUnreachableRedis();
  std::vector<std::string> lines = log.Messages();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("Unable to connect to redis Connection refused", 0), 0u) << lines[0];

  SyncRecord record{5, 6};
  qvredis::Error err = cache_->GetKey(Key("any"), record);
  EXPECT_TRUE(err && !err.IsNil()) << err.text();
  EXPECT_EQ(record.Adid, 5);
  EXPECT_TRUE(cache_->SetKey(Key("any"), record, 60s));
}

TEST_F(RedisTest, ConcurrentCallersEachGetTheirOwnAnswers) {
  constexpr int kThreads = 8, kRounds = 200;
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::string key = Key(std::to_string(t));
      for (int i = 0; i < kRounds; ++i) {
        SyncRecord record;
        if (cache_->SetKey(key, SyncRecord{t, i}, 60s) || cache_->GetKey(key, record) || record.Adid != t ||
            record.Campaignid != i) {
          ++failures[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
}

// Stands in for a Redis that drops a connection after every reply, as a restarted server or one with an idle
// time-out does to the connections waiting in the pool.
class DroppingServer {
 public:
  DroppingServer() {
    listener_ = store_testing::ListenOnLoopback(8, port_);
    thread_ = std::thread([this] { Serve(); });
  }
  ~DroppingServer() {
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
  }

  int port() const { return port_; }
  // Waits until the server has closed one more connection; false when it did not (the client never came back).
  bool AwaitDrop() { return dropped_.try_acquire_for(std::chrono::seconds(10)); }

 private:
  void Serve() {
    for (;;) {
      int connection = accept(listener_, nullptr, nullptr);
      if (connection < 0) return;
      char request[512];
      ssize_t n = read(connection, request, sizeof request);
      std::string_view reply =
          std::string_view(request, n > 0 ? n : 0).find("PING") != std::string_view::npos ? "+PONG\r\n" : "$-1\r\n";
      (void)!write(connection, reply.data(), reply.size());
      close(connection);
      dropped_.release();
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::counting_semaphore<> dropped_{0};
};

TEST_F(RedisTest, PooledConnectionClosedByTheServerIsNotUsedAgain) {
  DroppingServer server;
  settings::RedisSettings dropping = settings_.redis;
  dropping.address = "127.0.0.1:" + std::to_string(server.port());
  qvredis::RedisClient& cache = qvredis::Initialize(dropping);  // PING on the first connection
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(server.AwaitDrop());
    SyncRecord record;
    ASSERT_TRUE(cache.GetKey("any", record).IsNil()) << "call " << i;
  }
  EXPECT_TRUE(server.AwaitDrop());
}

// GETs made at the same moment go out together on one connection: each caller still gets its own reply, a
// stored value, a missing key or the server's error for a key of the wrong type.
TEST_F(RedisTest, GetsMadeAtOnceEachGetTheirOwnReply) {
  const std::string address = settings_.redis.address;
  redisContext* direct =
      redisConnect(address.substr(0, address.rfind(':')).c_str(), std::stoi(address.substr(address.rfind(':') + 1)));
  ASSERT_TRUE(direct && !direct->err);
  const std::string list = Key("list");
  freeReplyObject(redisCommand(direct, "RPUSH %b x", list.data(), list.size()));
  redisFree(direct);

  constexpr int kThreads = 8, kRounds = 100;
  for (int t = 0; t < kThreads; ++t) ASSERT_FALSE(cache_->SetKey(Key(std::to_string(t)), SyncRecord{t, 1}, 60s));
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        SyncRecord record;
        if (cache_->GetKey(Key(std::to_string(t)), record) || record.Adid != t) ++failures[t];
        if (!cache_->GetKey(Key("absent"), record).IsNil()) ++failures[t];
        qvredis::Error wrong = cache_->GetKey(list, record);
        if (!wrong || wrong.IsNil() || wrong.text().find("WRONGTYPE") == std::string::npos) ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
}

// GETs started while a RideAlong is open on this thread wait for it: they go out at its Send and are answered,
// their `back`s run, at its Collect. A GET waited for at once, and one started after the Send, do not ride.
TEST_F(RedisTest, GetsStartedAlongsideAreAnsweredAtCollect) {
  const std::string one = Key("1"), two = Key("2"), missing = Key("absent");  // a GET's key stays put
  ASSERT_FALSE(cache_->SetKey(one, SyncRecord{1, 10}, 60s));
  ASSERT_FALSE(cache_->SetKey(two, SyncRecord{2, 20}, 60s));
  qvredis::RedisClient::Value first, second, absent, later;
  int backs = 0;
  {
    handoff::RideAlong ride_along;
    qvredis::RedisClient::PendingGet get_first = cache_->StartGet(one, first, [&] { ++backs; });
    qvredis::RedisClient::PendingGet get_second = cache_->StartGet(two, second, [&] { ++backs; });
    qvredis::RedisClient::PendingGet get_absent = cache_->StartGet(missing, absent);
    SyncRecord now;
    ASSERT_FALSE(cache_->GetKey(two, now));
    EXPECT_EQ(now.Adid, 2);
    ride_along.Send();
    qvredis::RedisClient::PendingGet get_later = cache_->StartGet(one, later);
    qvredis::Error later_err = get_later.Wait();
    EXPECT_FALSE(later_err) << later_err.text();
    EXPECT_EQ(later.text(), R"({"Adid":1,"Campaignid":10})");
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(get_first.Ready());
    EXPECT_EQ(backs, 0);
    ride_along.Collect();
    EXPECT_EQ(backs, 2);
    ASSERT_TRUE(get_first.Ready());
    EXPECT_FALSE(get_first.Wait());
    EXPECT_FALSE(get_second.Wait());
    EXPECT_TRUE(get_absent.Wait().IsNil());
  }
  EXPECT_EQ(first.text(), R"({"Adid":1,"Campaignid":10})");
  EXPECT_EQ(second.text(), R"({"Adid":2,"Campaignid":20})");
}

// Stands in for a Redis that answers PING and takes every other command's connection down without a reply,
// after holding it long enough for other GETs to pile up behind it.
class ClosingServer {
 public:
  ClosingServer() {
    listener_ = store_testing::ListenOnLoopback(64, port_);
    thread_ = std::thread([this] { Serve(); });
  }
  ~ClosingServer() {
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
  }
  int port() const { return port_; }
  int closed_without_reply() const { return closed_; }

 private:
  void Serve() {
    for (;;) {
      int connection = accept(listener_, nullptr, nullptr);
      if (connection < 0) return;
      char request[4096];
      ssize_t n = read(connection, request, sizeof request);
      if (std::string_view(request, n > 0 ? n : 0).find("PING") != std::string_view::npos) {
        (void)!write(connection, "+PONG\r\n", 7);
      } else {
        std::this_thread::sleep_for(200ms);
        ++closed_;
      }
      close(connection);
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<int> closed_{0};
  std::thread thread_;
};

// A round trip that fails fails every GET of its group; GETs that waited behind it fail at once once Redis is
// known to be down, instead of each trying it again.
TEST_F(RedisTest, AFailedRoundTripFailsEveryGetOfItsGroup) {
  ClosingServer server;
  settings::RedisSettings closing = settings_.redis;
  closing.address = "127.0.0.1:" + std::to_string(server.port());
  closing.backoff = 1s;
  qvredis::RedisClient& cache = qvredis::Initialize(closing);
  constexpr int kCallers = 6;
  std::vector<qvredis::Error> errors(kCallers);
  std::vector<std::thread> callers;
  for (int i = 0; i < kCallers; ++i) {
    callers.emplace_back([&, i] {
      SyncRecord record;
      errors[i] = cache.GetKey("any", record);
    });
  }
  for (std::thread& caller : callers) caller.join();
  for (const qvredis::Error& err : errors) EXPECT_TRUE(err && !err.IsNil()) << err.text();
  EXPECT_LE(server.closed_without_reply(), 2) << "the GETs went out in groups, not one connection each";
}

// A round trip riding along that fails answers each of its GETs with the failure, and still runs their `back`s.
TEST_F(RedisTest, AFailedRoundTripAlongsideFailsEachOfItsGets) {
  ClosingServer server;
  settings::RedisSettings closing = settings_.redis;
  closing.address = "127.0.0.1:" + std::to_string(server.port());
  // The GETs go on a connection of their own: the one Initialize's PING used may still look open when the server
  // has just closed it, and would fail them before they reach the server.
  closing.pool_idle = 0;
  qvredis::RedisClient& cache = qvredis::Initialize(closing);
  qvredis::RedisClient::Value first, second;
  int backs = 0;
  handoff::RideAlong ride_along;
  qvredis::RedisClient::PendingGet get_first = cache.StartGet("a", first, [&] { ++backs; });
  qvredis::RedisClient::PendingGet get_second = cache.StartGet("b", second, [&] { ++backs; });
  ride_along.Send();
  ride_along.Collect();
  EXPECT_EQ(backs, 2);
  for (qvredis::Error err : {get_first.Wait(), get_second.Wait()}) EXPECT_TRUE(err && !err.IsNil()) << err.text();
  EXPECT_EQ(server.closed_without_reply(), 1) << "one round trip for both";
}

}  // namespace
