#include "qvextrafunc/local_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Cache = qvextrafunc::LocalCache<std::vector<int>>;

TEST(LocalCacheTest, AValueLivesForTheLifetimeFromItsStore) {
  Cache cache(60s, 8);
  const auto t0 = Cache::Clock::time_point{} + 1h;
  EXPECT_EQ(cache.Find("k", t0), nullptr);
  auto stored = cache.Store("k", {1, 2}, t0);
  auto found = cache.Find("k", t0 + 59s);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found, stored);  // shared, not copied
  EXPECT_EQ(*found, (std::vector<int>{1, 2}));
  EXPECT_EQ(cache.Find("k", t0 + 60s), nullptr);
  EXPECT_EQ(*found, (std::vector<int>{1, 2}));  // a reader's value outlives its entry

  cache.Store("k", {3}, t0 + 61s);  // a later store replaces the value and restarts its life
  EXPECT_EQ(*cache.Find("k", t0 + 120s), (std::vector<int>{3}));
}

TEST(LocalCacheTest, AFullCacheDropsExpiredEntriesFirstAndElseEverything) {
  Cache cache(10s, 3);
  const auto t0 = Cache::Clock::time_point{} + 1h;
  cache.Store("old", {1}, t0);
  cache.Store("a", {2}, t0 + 5s);
  cache.Store("b", {3}, t0 + 5s);
  cache.Store("b", {4}, t0 + 11s);  // a key already held needs no room
  EXPECT_EQ(cache.size(), 3u);
  cache.Store("c", {5}, t0 + 11s);  // "old" has expired and makes room
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_NE(cache.Find("a", t0 + 11s), nullptr);
  cache.Store("d", {6}, t0 + 12s);  // nothing has expired: everything goes
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(*cache.Find("d", t0 + 12s), (std::vector<int>{6}));
}

}  // namespace
