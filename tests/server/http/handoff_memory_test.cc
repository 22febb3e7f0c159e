/*
 * Checks that a block given back to HandoffMemory is handed out again only for a request of the
 * same size.
 */
#include "server/http/handoff_memory.h"

#include <gtest/gtest.h>

namespace server {
namespace {

TEST(HandoffMemoryTest, AFreedBlockIsReusedForTheSameSizeOnly) {
  HandoffMemory memory;
  void* first = memory.Take(200);
  memory.Give(first, 200);
  void* other = memory.Take(100);
  EXPECT_NE(other, first);
  EXPECT_EQ(memory.Take(200), first);
  memory.Give(first, 200);
  memory.Give(other, 100);
}

}  // namespace
}  // namespace server
