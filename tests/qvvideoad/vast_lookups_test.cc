// The advertiser and category lookups against the local MariaDB and Redis (db/fixtures/vast_search.sql holds
// their rows): Redis then MySQL, each answer kept in Redis and in the process.
#include <gtest/gtest.h>

#include "qvvideoad/vast_lookups.h"
#include "support/banner_testing.h"

namespace {

using Clock = std::chrono::steady_clock;

class VastLookupsTest : public banner_testing::BannerStoresTest {
 protected:
  // Makes the next Redis read of `key` fail, as a missing key does.
  void Spoil(const std::string& key) { ASSERT_FALSE(redis().Set(key, "not a record", std::chrono::seconds(60))); }

  void Sql(const std::string& statement) { ASSERT_FALSE(qvdb::DbQuery(statement).err) << statement; }

  const Clock::time_point now_ = Clock::now();
};

TEST_F(VastLookupsTest, AdvertiserIsQueriedOnceAndKeptInRedisAndInTheProcess) {
  Sql("UPDATE rv_clients SET clientname = 'Lookup & Co' WHERE clientid = 7350");
  Spoil("qvvAdv7350");
  qvvideoad::VastLookups lookups("qvvAdv", "qvvCat");
  const qvvideoad::Cadv first = lookups.Advertiser(7350, redis(), now_);
  EXPECT_EQ(first.Clientid, 7350);
  EXPECT_EQ(first.Clientname, "Lookup & Co");
  EXPECT_EQ(first.Clientexp, "2027-01-02T03:04:05Z");

  // A change in MySQL is not seen within the cache lifetimes: no second query.
  Sql("UPDATE rv_clients SET clientname = 'Renamed' WHERE clientid = 7350");
  EXPECT_EQ(lookups.Advertiser(7350, redis(), now_ + std::chrono::seconds(5)).Clientname, "Lookup & Co");
  // Another process (no local entry) reads Redis.
  qvvideoad::VastLookups other("qvvAdv", "qvvCat");
  EXPECT_EQ(other.Advertiser(7350, redis(), now_).Clientname, "Lookup & Co");
  // The local entry lives shorter than the Redis one; once both are gone MySQL answers again.
  Spoil("qvvAdv7350");
  EXPECT_EQ(lookups.Advertiser(7350, redis(), now_ + std::chrono::seconds(11)).Clientname, "Renamed");
  // A copy read from Redis lives a second in the process, not the local lifetime of a loaded answer: a change
  // shows within the Redis lifetime and a second.
  EXPECT_EQ(other.Advertiser(7350, redis(), now_ + std::chrono::milliseconds(900)).Clientname, "Lookup & Co");
  EXPECT_EQ(other.Advertiser(7350, redis(), now_ + std::chrono::seconds(1)).Clientname, "Renamed");
  Sql("UPDATE rv_clients SET clientname = 'Lookup & Co' WHERE clientid = 7350");
}

TEST_F(VastLookupsTest, NoExpiryIsTheZeroTimeAndNoRowIsADefiniteEmptyAnswer) {
  Spoil("qvvAdv7351");
  Spoil("qvvAdv7359");
  qvvideoad::VastLookups lookups("qvvAdv", "qvvCat");
  EXPECT_EQ(lookups.Advertiser(7351, redis(), now_).Clientexp, qvvideoad::kZeroTime);
  const qvvideoad::Cadv none = lookups.Advertiser(7359, redis(), now_);
  EXPECT_EQ(none.Clientid, 0);
  EXPECT_EQ(none.Clientname, "");
  qvvideoad::Cadv cached;
  EXPECT_FALSE(redis().GetKey("qvvAdv7359", cached)) << "no row is cached like a row";
}

TEST_F(VastLookupsTest, AFailedQueryIsCachedNowhere) {
  Spoil("qvaAdv7350");
  qvvideoad::VastLookups lookups("qvaAdv", "qvaCat");
  Disconnect();
  const qvvideoad::Cadv failed = lookups.Advertiser(7350, redis(), now_);
  Reconnect();
  EXPECT_EQ(failed.Clientid, 0);
  // The row is found once MySQL answers again (its name is not compared: the test above renames it for a moment,
  // and the tests run side by side).
  EXPECT_EQ(lookups.Advertiser(7350, redis(), now_).Clientid, 7350);
}

TEST_F(VastLookupsTest, EveryCategoryPieceIsLookedUpTheEmptyOneIncluded) {
  for (const char* key : {"qvvCatIAB7350-1", "qvvCat", "qvvCatIAB7350-2"}) Spoil(key);
  qvvideoad::VastLookups lookups("qvvAdv", "qvvCat");
  EXPECT_EQ(lookups.CategoryName("IAB7350-1", redis(), now_), "Lookup One");
  EXPECT_EQ(lookups.CategoryName("", redis(), now_), "Nameless");
  EXPECT_EQ(lookups.CategoryName("IAB7350-2", redis(), now_), "Lookup Two");
  for (const char* key : {"qvvCatIAB7350-1", "qvvCat", "qvvCatIAB7350-2"}) {
    qvvideoad::Ccat cached;
    EXPECT_FALSE(redis().GetKey(key, cached)) << key;
  }
}

}  // namespace
