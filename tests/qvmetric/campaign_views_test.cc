// The campaign view settings against the MariaDB and Redis of scripts/services.sh. Each test owns its campaigns.
#include "qvmetric/campaign_views.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "qvdb/qvdb.h"
#include "qvredis/redis_client.h"
#include "support/mysql_test_env.h"
#include "support/store_testing.h"

namespace qvmetric {
namespace {

class CampaignViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!store_testing::LoadStoreSettings(settings_, why) || !qvdb_testing::InitializeFromEnvironment(why)) {
      GTEST_SKIP() << why;
    }
    cache_ = &qvredis::Initialize(settings_.redis);
    StoredCampaignViews::ForgetLocalAnswers();
  }

  // Campaign `id` with the given row (no row when `percent` is negative) and no cache entry.
  void Campaign(int64_t id, int percent, int status = 0, int budget_status = 0, const char* view_time = "30") {
    ASSERT_FALSE(qvdb::DbQuery("DELETE FROM rv_campaigns WHERE campaignid = ?", id).err);
    if (percent >= 0) {
      ASSERT_FALSE(qvdb::DbQuery(std::string("INSERT INTO rv_campaigns (campaignid, status, budget_status, "
                                             "qorv_viewpercent, qorv_viewtime) VALUES (?, ?, ?, ?, ") +
                                     view_time + ")",
                                 id, status, budget_status, percent)
                       .err);
    }
    ForgetKey(id);
  }
  void ForgetKey(int64_t id) {
    ASSERT_FALSE(cache_->Set(Key(id), "{}", std::chrono::milliseconds(1)));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  static std::string Key(int64_t id) { return "qvm" + std::to_string(id); }
  Ccamp Cached(int64_t id) const {
    Ccamp cached;
    EXPECT_FALSE(cache_->GetKey(Key(id), cached));
    return cached;
  }
  size_t Misses() const {
    size_t misses = 0;
    for (const std::string& line : log_.Messages()) {
      misses += line.rfind("Key expired or error in getting redis key: ", 0) == 0 ? 1 : 0;
    }
    return misses;
  }

  settings::Settings settings_;
  qvredis::RedisClient* cache_ = nullptr;
  store_testing::LogCapture log_;
};

TEST_F(CampaignViewsTest, AQualifyingCampaignIsAskedOnce) {
  Campaign(91001, 60);
  StoredCampaignViews views(*cache_);
  EXPECT_TRUE(views.Qualifies(91001));
  EXPECT_EQ(Misses(), 1u);
  EXPECT_EQ(Cached(91001).View_percent, 60);
  EXPECT_EQ(Cached(91001).View_time, 30);
  // The row paused: the process answers from its own cache, then from Redis, asking no database.
  ASSERT_FALSE(qvdb::DbQuery("UPDATE rv_campaigns SET status = 1 WHERE campaignid = ?", 91001).err);
  EXPECT_TRUE(views.Qualifies(91001));
  StoredCampaignViews::ForgetLocalAnswers();
  EXPECT_TRUE(views.Qualifies(91001));
  EXPECT_EQ(Misses(), 1u);
}

TEST_F(CampaignViewsTest, CampaignsThatDoNotQualifyAreCachedAsZero) {
  struct Case {
    int64_t id;
    int percent;
    int status;
    int budget_status;
  };
  for (const Case& c : {Case{91002, 50, 0, 0}, Case{91003, 90, 1, 0}, Case{91004, 90, 0, 1}, Case{91005, -1, 0, 0}}) {
    SCOPED_TRACE(c.id);
    Campaign(c.id, c.percent, c.status, c.budget_status);
    StoredCampaignViews views(*cache_);
    EXPECT_FALSE(views.Qualifies(c.id));
    EXPECT_EQ(Cached(c.id).View_percent, 0);
    EXPECT_EQ(Cached(c.id).View_time, 0);
  }
  // Within the minute the answer stands, whatever the row becomes.
  ASSERT_FALSE(qvdb::DbQuery("UPDATE rv_campaigns SET qorv_viewpercent = 70 WHERE campaignid = ?", 91002).err);
  const size_t misses = Misses();
  EXPECT_FALSE(StoredCampaignViews(*cache_).Qualifies(91002));
  EXPECT_EQ(Misses(), misses);
}

TEST_F(CampaignViewsTest, AFailedQueryIsNotCached) {
  Campaign(91006, 80);
  settings::MysqlSettings nowhere = settings_.mysql;
  nowhere.port = static_cast<uint16_t>(store_testing::ClosedPort());
  qvdb::Initialize(nowhere);
  StoredCampaignViews views(*cache_);
  EXPECT_FALSE(views.Qualifies(91006));
  qvdb::Initialize(settings_.mysql);
  EXPECT_TRUE(views.Qualifies(91006));
  EXPECT_EQ(Misses(), 2u);
}

TEST_F(CampaignViewsTest, ANullViewTimeReadsAsZero) {
  Campaign(91007, 75, 0, 0, "NULL");
  EXPECT_TRUE(StoredCampaignViews(*cache_).Qualifies(91007));
  EXPECT_EQ(Cached(91007).View_percent, 75);
  EXPECT_EQ(Cached(91007).View_time, 0);
}

}  // namespace
// A view percent changed in the database is used once the Redis copy expires, give or take a second: a copy read
// from Redis stays in the process for a second, never for the full lifetime again (a second process, or this one
// after its own answer went, reads the copy at the end of its Redis lifetime). With the Redis lifetime of 60 s, a
// change is used within 61 s.
TEST_F(CampaignViewsTest, AChangedViewPercentIsUsedWithinASecondOfItsRedisCopyExpiring) {
  Campaign(91008, 60);
  EXPECT_TRUE(StoredCampaignViews(*cache_).Qualifies(91008));  // loaded: in Redis and in the process
  StoredCampaignViews::ForgetLocalAnswers();
  // The Redis copy near the end of its lifetime, read by the process, then the row changed.
  ASSERT_FALSE(cache_->Set(Key(91008), R"({"View_percent":60,"View_time":30})", std::chrono::milliseconds(400)));
  EXPECT_TRUE(StoredCampaignViews(*cache_).Qualifies(91008));
  ASSERT_FALSE(qvdb::DbQuery("UPDATE rv_campaigns SET qorv_viewpercent = 40 WHERE campaignid = ?", 91008).err);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_FALSE(StoredCampaignViews(*cache_).Qualifies(91008)) << "the change is used";
  EXPECT_EQ(Cached(91008).View_percent, 0) << "and stored in Redis";
}

}  // namespace qvmetric
