#include "qvredis/read_through.h"

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "qvextrafunc/refuse_store_calls.h"
#include "support/redis_test_env.h"

namespace {

using namespace std::chrono_literals;
using qvredis_testing::RedisTest;
using qvredis_testing::SyncRecord;

// A database lookup that counts its calls and answers what it is told to.
struct FakeLoad {
  SyncRecord answer;
  bool definite = true;
  int calls = 0;

  qvredis::Loaded<SyncRecord> operator()() {
    ++calls;
    return {answer, definite};
  }
};

TEST_F(RedisTest, ReadThroughLoadsOnAMissAndServesTheCacheAfterwards) {
  store_testing::LogCapture log;
  FakeLoad load{{12, 7}};
  SyncRecord first = qvredis::ReadThrough<SyncRecord>(*cache_, Key("k"), std::ref(load));
  SyncRecord second = qvredis::ReadThrough<SyncRecord>(*cache_, Key("k"), std::ref(load));
  EXPECT_EQ(load.calls, 1);
  EXPECT_EQ(first.Adid, 12);
  EXPECT_EQ(second.Adid, 12);
  EXPECT_EQ(second.Campaignid, 7);
  EXPECT_EQ(log.Messages(), std::vector<std::string>{"Key expired or error in getting redis key:  redis: nil"});
}

// A read begun and finished later answers as ReadThrough does; dropped unfinished, it logs, loads and stores
// nothing.
TEST_F(RedisTest, PendingReadFinishesAsReadThroughAndLeavesNoTraceWhenDropped) {
  store_testing::LogCapture log;
  FakeLoad load{{12, 7}};
  const std::string key = Key("k");
  { qvredis::PendingRead<SyncRecord> dropped(*cache_, key); }
  EXPECT_TRUE(log.Messages().empty());
  SyncRecord untouched;
  EXPECT_TRUE(cache_->GetKey(key, untouched).IsNil()) << "a dropped read stored something";

  qvredis::PendingRead<SyncRecord> missed(*cache_, key);
  EXPECT_EQ(missed.Finish(std::ref(load)).value.Adid, 12);
  qvredis::PendingRead<SyncRecord> cached(*cache_, key);
  qvredis::Loaded<SyncRecord> hit = cached.Finish(std::ref(load));
  EXPECT_EQ(hit.value.Campaignid, 7);
  EXPECT_TRUE(hit.definite);
  EXPECT_EQ(load.calls, 1);
  EXPECT_EQ(log.Messages(), std::vector<std::string>{"Key expired or error in getting redis key:  redis: nil"});
}

// FinishIfCached gives the value once the read is back with one, and nothing (without waiting, logging or
// loading) for a miss, a read still out or a read refused where no store may be waited for; Finish then answers
// as if it had not been asked.
TEST_F(RedisTest, PendingReadGivesACachedValueWithoutWaitingOrNothing) {
  store_testing::LogCapture log;
  FakeLoad load{{12, 7}};
  const std::string key = Key("k");
  auto first_answer = [](qvredis::PendingRead<SyncRecord>& read) {
    std::optional<SyncRecord> value;
    for (int i = 0; i < 200 && !value; ++i) {
      value = read.FinishIfCached();
      if (!value) std::this_thread::sleep_for(5ms);
    }
    return value;
  };
  {
    qvredis::PendingRead<SyncRecord> missed(*cache_, key);
    EXPECT_FALSE(first_answer(missed));
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(missed.Finish(std::ref(load)).value.Adid, 12);
    EXPECT_EQ(load.calls, 1);
  }
  {
    qvextrafunc::RefuseStoreCalls refusing;
    bool back = false;
    qvredis::PendingRead<SyncRecord> refused(*cache_, key, [&] { back = true; });
    EXPECT_TRUE(back) << "a refused read is back at once";
    EXPECT_FALSE(refused.FinishIfCached());
    EXPECT_TRUE(refusing.Refused());
  }
  // A read that says when it is back has its value at hand from then on.
  std::promise<void> back;
  qvredis::PendingRead<SyncRecord> cached(*cache_, key, [&] { back.set_value(); });
  ASSERT_EQ(back.get_future().wait_for(5s), std::future_status::ready);
  std::optional<SyncRecord> hit = cached.FinishIfCached();
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->Campaignid, 7);
  EXPECT_EQ(load.calls, 1);
  EXPECT_EQ(log.Messages(), std::vector<std::string>{"Key expired or error in getting redis key:  redis: nil"});
}

// "No row" is an answer like any other and is cached as the empty record.
TEST_F(RedisTest, ReadThroughCachesADefiniteEmptyAnswer) {
  FakeLoad load{{0, 0}};
  qvredis::ReadThrough<SyncRecord>(*cache_, Key("k"), std::ref(load));
  qvredis::ReadThrough<SyncRecord>(*cache_, Key("k"), std::ref(load));
  EXPECT_EQ(load.calls, 1);
}

TEST_F(RedisTest, ReadThroughUsesAFailedLoadForThatCallOnly) {
  FakeLoad load{{0, 0}, false};
  SyncRecord first = qvredis::ReadThrough<SyncRecord>(*cache_, Key("k"), std::ref(load));
  load.answer = {12, 7};
  load.definite = true;
  SyncRecord second = qvredis::ReadThrough<SyncRecord>(*cache_, Key("k"), std::ref(load));
  EXPECT_EQ(load.calls, 2);
  EXPECT_EQ(first.Adid, 0);
  EXPECT_EQ(second.Adid, 12);
}

TEST_F(RedisTest, ReadThroughReplacesAValueThatNoLongerDecodes) {
  ASSERT_FALSE(cache_->Set(Key("k"), "[1,2]", 60s));
  FakeLoad load{{12, 7}};
  qvredis::ReadThrough<SyncRecord>(*cache_, Key("k"), std::ref(load));
  SyncRecord cached;
  ASSERT_FALSE(cache_->GetKey(Key("k"), cached));
  EXPECT_EQ(cached.Adid, 12);
}

TEST_F(RedisTest, ReadThroughWithoutRedisLoadsEveryTimeAndLogsBothFailures) {
  UseUnreachableRedis();
  store_testing::LogCapture log;
  FakeLoad load{{12, 7}};
  std::vector<std::string> keys;
  auto on_miss = [&](std::string_view key, const qvredis::Error& err) {
    keys.emplace_back(key);
    QV_LOG("Key : " + std::string(key) + " expired or error in getting redis key: ", err);
  };
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(qvredis::ReadThrough<SyncRecord>(*cache_, "qvm7", std::ref(load), on_miss).Adid, 12);
  }
  EXPECT_EQ(load.calls, 2);
  EXPECT_EQ(keys, (std::vector<std::string>{"qvm7", "qvm7"}));
  std::vector<std::string> lines = log.Messages();
  ASSERT_EQ(lines.size(), 4u);
  // Redis refused the PING of Initialize a moment ago: the calls are not sent to it until the back-off pause
  // has passed, and fail at once.
  const std::string not_asked = "redis: not asked: the server could not be reached a moment ago";
  EXPECT_EQ(lines[0], "Key : qvm7 expired or error in getting redis key:  " + not_asked);
  EXPECT_EQ(lines[1], "Error in setting redis key:  " + not_asked);
}

}  // namespace
