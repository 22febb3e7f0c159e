// The cookie-sync preference against the real MariaDB and Redis of the local stores.
#include "qvtables/cookie_sync.h"

#include <gtest/gtest.h>

#include "qvdb/qvdb.h"
#include "qvextrafunc/random.h"
#include "support/store_testing.h"

namespace {

class CookieSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings::Settings config;
    std::string why;
    if (!store_testing::LoadStoreSettings(config, why)) GTEST_SKIP() << why;
    qvdb::Initialize(config.mysql);
    cache_ = &qvredis::Initialize(config.redis);
  }
  const qvredis::RedisClient* cache_ = nullptr;
};

TEST_F(CookieSyncTest, RowIsReadOncePerMinuteAndAbsenceIsCachedToo) {
  const std::string viewer = "viewer-" + qvextrafunc::RandToken(6);
  const std::string other = "viewer-" + qvextrafunc::RandToken(6);
  ASSERT_FALSE(static_cast<bool>(
      qvdb::DbQuery("INSERT INTO rv_qv_dsp_cookie_sync (adid, cookieid, bidid, campaignid) VALUES (?, ?, ?, ?)", 154,
                    viewer, "bid", 42)
          .err));
  qvtables::Ccookie first = qvtables::PendingCookieSync(*cache_, viewer).Take();
  EXPECT_EQ(first.Adid, 154);
  EXPECT_EQ(first.Campaignid, 42);
  qvtables::Ccookie none = qvtables::PendingCookieSync(*cache_, other).Take();
  EXPECT_EQ(none.Adid, 0);

  // Within the minute the cache answers: neither a changed row nor a new one is seen.
  ASSERT_FALSE(
      static_cast<bool>(qvdb::DbQuery("UPDATE rv_qv_dsp_cookie_sync SET adid = 7 WHERE cookieid = ?", viewer).err));
  ASSERT_FALSE(static_cast<bool>(
      qvdb::DbQuery("INSERT INTO rv_qv_dsp_cookie_sync (adid, cookieid, bidid, campaignid) VALUES (?, ?, ?, ?)", 9,
                    other, "bid", 9)
          .err));
  EXPECT_EQ(qvtables::PendingCookieSync(*cache_, viewer).Take().Adid, 154);
  EXPECT_EQ(qvtables::PendingCookieSync(*cache_, other).Take().Adid, 0);

  // The entry sits under the prefixed key, so a cookie id cannot name another cache entry.
  qvtables::Ccookie cached;
  EXPECT_FALSE(static_cast<bool>(cache_->GetKey("cs:" + viewer, cached)));
  EXPECT_EQ(cached.Campaignid, 42);
  EXPECT_TRUE(static_cast<bool>(cache_->GetKey(viewer, cached)));
}

}  // namespace
