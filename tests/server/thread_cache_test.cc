/*
 * Checks TunablesWithThreadCache against a table of GLIBC_TUNABLES values: the thread-cache
 * setting is added when none is present, joined after other tunables with ":", and nullopt is
 * returned when a tcache count is already set.
 */
#include "server/thread_cache.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(ThreadCache, TunablesTable) {
  const std::string ours = "glibc.malloc.tcache_count=" + std::to_string(server::kThreadCacheBlocks);
  const struct {
    const char* current;
    std::optional<std::string> wanted;
  } cases[] = {
      {nullptr, ours},
      {"", ours},
      {"glibc.malloc.arena_max=2", "glibc.malloc.arena_max=2:" + ours},  // the operator's other tunables stay
      {"glibc.malloc.tcache_count=7", std::nullopt},                     // so does their own cache size
      {"glibc.malloc.arena_max=2:glibc.malloc.tcache_count=0", std::nullopt},
  };
  // An unset variable (nullptr) and an empty one both yield the setting alone, with no leading
  // ":".
  for (const auto& c : cases) {
    EXPECT_EQ(server::TunablesWithThreadCache(c.current), c.wanted) << (c.current ? c.current : "(unset)");
  }
}

}  // namespace
