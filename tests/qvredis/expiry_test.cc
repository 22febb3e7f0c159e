/*
 * Checks that MakeExpiryArgument turns a duration into the SET expiry word and its decimal digits,
 * given as a pointer and a length, or into no argument at all for zero or negative durations.
 */
#include "qvredis/expiry.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::chrono_literals;

TEST(ExpiryArgumentTest, WholeSecondsAsEXOtherwiseMillisecondsAsPX) {
  struct Case {
    std::chrono::nanoseconds expiry;
    const char* unit;  // null: no expiry argument
    std::string amount;
  };
  // A worked cut: 2s + 1ns is 2000000001 ns, which is not a whole number of seconds, so it is
  // truncated to 2000 ms.
  const Case cases[] = {
      {60s, "EX", "60"},    {1s, "EX", "1"},          {1500ms, "PX", "1500"},
      {999ms, "PX", "999"}, {2s + 1ns, "PX", "2000"},  // not whole seconds, cut to milliseconds
      {300us, "PX", "1"},                              // below a millisecond: Redis refuses PX 0
      {0s, nullptr, ""},    {-5s, nullptr, ""},
  };
  for (const Case& c : cases) {
    qvredis::ExpiryArgument argument = qvredis::MakeExpiryArgument(c.expiry);
    SCOPED_TRACE(c.expiry.count());
    if (c.unit == nullptr) {
      EXPECT_EQ(argument.unit, nullptr);
      continue;
    }
    ASSERT_NE(argument.unit, nullptr);
    EXPECT_STREQ(argument.unit, c.unit);
    EXPECT_EQ(std::string(argument.digits, argument.length), c.amount);
  }
}

}  // namespace
