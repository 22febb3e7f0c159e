// A thread's scratch text comes back empty with its room kept, one per use and per thread, and is let go once a
// huge text has grown it past the kept size.
#include "qvextrafunc/scratch_text.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

struct UseA;
struct UseB;

TEST(ScratchTextTest, ComesBackEmptyWithItsRoomForItsUseAndThreadOnly) {
  std::string& a = qvextrafunc::ScratchText<UseA>();
  a.assign(5000, 'a');
  const char* room = a.data();
  std::string& b = qvextrafunc::ScratchText<UseB>();
  b = "b";
  EXPECT_EQ(a, std::string(5000, 'a'));  // another use builds in its own text

  std::string& again = qvextrafunc::ScratchText<UseA>();
  EXPECT_EQ(&again, &a);
  EXPECT_TRUE(again.empty());
  EXPECT_GE(again.capacity(), 5000u);
  EXPECT_EQ(again.data(), room);  // no allocation for a text that fits

  std::thread([&] { EXPECT_NE(&qvextrafunc::ScratchText<UseA>(), &a); }).join();
}

TEST(ScratchTextTest, AHugeTextIsLetGo) {
  std::string& text = qvextrafunc::ScratchText<UseA>();
  text.assign(qvextrafunc::kKeptScratchBytes + 1, 'x');
  EXPECT_LE(qvextrafunc::ScratchText<UseA>().capacity(), qvextrafunc::kKeptScratchBytes);
}

}  // namespace
