/*
 * Checks LocalCache through Put and Find. A found value is the stored shared pointer itself, and a
 * second Put under the same key replaces the first. The entry count stays at or below capacity
 * however many distinct keys arrive. An entry expires at the lesser of its own lifetime and the
 * cache's.
 */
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
  // shared_ptr equality compares addresses, so this shows Find handed back the very object that
  // was put in, not an equal vector.
  EXPECT_EQ(*found, stored);
  cache.Put("k", std::make_shared<const std::vector<int>>(std::vector<int>{3}));
  EXPECT_EQ(**cache.Find("k"), (std::vector<int>{3}));
  EXPECT_EQ(*stored, (std::vector<int>{1, 2}));  // a reader's value outlives its entry
}

TEST(LocalCacheTest, KeysMadeOfOutsideInputCannotGrowItPastItsCapacity) {
  Cache cache({.capacity = 32, .lifetime = 60s});
  // Ten thousand distinct keys go against a capacity of 32; nullptr values are enough because only
  // the count is checked.
  for (int i = 0; i < 10000; ++i) cache.Put("key" + std::to_string(i), nullptr);
  EXPECT_LE(cache.Size(), 32u);
}

// A copy of a value that its store drops sooner lives only its own lifetime; no entry outlives the cache's.
TEST(LocalCacheTest, AnEntryLivesItsOwnLifetimeButNeverLongerThanTheCaches) {
  qvextrafunc::LocalCache<int> cache({.capacity = 64, .lifetime = 60s});
  const auto start = std::chrono::steady_clock::now();
  struct Row {
    const char* key;
    std::chrono::seconds lifetime;
    std::chrono::seconds lives;
  };
  for (const Row& row : {Row{"copy", 1s, 1s}, Row{"loaded", 60s, 60s}, Row{"longer", 120s, 60s}}) {
    SCOPED_TRACE(row.key);
    cache.Put(row.key, 7, start, row.lifetime);
    // The expiry edge is exclusive. For "longer", the 120s lifetime is cut to the cache's 60s, so
    // the entry is found at 59.999s and gone at 60s.
    EXPECT_TRUE(cache.Find(row.key, start + row.lives - 1ms));
    EXPECT_FALSE(cache.Find(row.key, start + row.lives));
  }
  // With no lifetime argument, the entry takes the cache's 60s.
  cache.Put("plain", 7, start);
  EXPECT_TRUE(cache.Find("plain", start + 60s - 1ms));
  EXPECT_FALSE(cache.Find("plain", start + 60s));
}

}  // namespace
