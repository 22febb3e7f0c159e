#include "server/http/connection_gate.h"

#include <gtest/gtest.h>

namespace server {
namespace {

TEST(ConnectionGateTest, TurnsAwayPastTheCapAndReleasesMemoryOncePerDrainedBurst) {
  int releases = 0;
  ConnectionGate gate(400, 256, [&releases] { ++releases; });
  for (int i = 0; i < 400; ++i) ASSERT_TRUE(gate.TryEnter()) << i;
  EXPECT_FALSE(gate.TryEnter());
  EXPECT_EQ(gate.open(), 400u);

  gate.Leave();
  EXPECT_TRUE(gate.TryEnter());  // a place freed is a place taken again
  for (int i = 0; i < 349; ++i) gate.Leave();
  EXPECT_EQ(releases, 0);  // 51 open: still more than an eighth of the peak
  gate.Leave();
  EXPECT_EQ(releases, 1);  // 50: an eighth of 400
  for (int i = 0; i < 50; ++i) gate.Leave();
  EXPECT_EQ(releases, 1);  // what is left of the burst is too small to count as one
  EXPECT_EQ(gate.open(), 0u);

  // A small load coming and going never releases.
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(gate.TryEnter());
    for (int i = 0; i < 200; ++i) gate.Leave();
  }
  EXPECT_EQ(releases, 1);
}

}  // namespace
}  // namespace server
