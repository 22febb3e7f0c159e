#include "qvextrafunc/local_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Cache = qvextrafunc::LocalCache<std::shared_ptr<const std::vector<int>>>;

TEST(LocalCacheTest, BigValuesAreSharedNotCopiedAndALaterPutReplaces) {
  Cache cache({.capacity = 64, .lifetime = 60s});
  EXPECT_FALSE(cache.Find("k"));
  auto stored = std::make_shared<const std::vector<int>>(std::vector<int>{1, 2});
  cache.Put("k", stored);
  auto found = cache.Find("k");
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, stored);
  cache.Put("k", std::make_shared<const std::vector<int>>(std::vector<int>{3}));
  EXPECT_EQ(**cache.Find("k"), (std::vector<int>{3}));
  EXPECT_EQ(*stored, (std::vector<int>{1, 2}));  // a reader's value outlives its entry
}

TEST(LocalCacheTest, KeysMadeOfOutsideInputCannotGrowItPastItsCapacity) {
  Cache cache({.capacity = 32, .lifetime = 60s});
  for (int i = 0; i < 10000; ++i) cache.Put("key" + std::to_string(i), nullptr);
  EXPECT_LE(cache.Size(), 32u);
}

}  // namespace
