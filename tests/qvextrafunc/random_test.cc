/*
 * Checks RandToken and RandNumber. Tokens are lowercase hex, twice the requested length, and empty
 * for a negative length. For n up to 18, numbers stay below ten to the n, and they are zero for n
 * at or below zero. Draws on eight threads at once give no repeated token, and two fresh processes
 * print different first tokens.
 */
#include "qvextrafunc/random.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using qvextrafunc::RandNumber;
using qvextrafunc::RandToken;

TEST(RandToken, LowerCaseHexOfTwiceTheLength) {
  for (int64_t n : {0, 1, 5, 8, 18, 33}) {
    std::string token = RandToken(n);
    // Each unit of n gives two hex digits, so n = 5 yields a 10-character token and n = 0 an empty
    // one.
    EXPECT_EQ(token.size(), static_cast<size_t>(2 * n));
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
  }
  EXPECT_EQ(RandToken(-1), "");
}

TEST(RandNumber, StaysWithinItsBound) {
  struct Case {
    int64_t n, bound;  // exclusive bound
  } cases[] = {{1, 10}, {2, 100}, {10, 10'000'000'000}, {18, 1'000'000'000'000'000'000}};
  for (const Case& c : cases) {
    for (int i = 0; i < 200; ++i) {
      int64_t value = RandNumber(c.n);
      ASSERT_GE(value, 0);
      ASSERT_LT(value, c.bound) << "n=" << c.n;
    }
  }
  // Past 18 only non-negativity is checked, since ten to the 19 is beyond the range of int64_t.
  for (int64_t n : {19, 40}) EXPECT_GE(RandNumber(n), 0);
  EXPECT_EQ(RandNumber(0), 0);
  EXPECT_EQ(RandNumber(-3), 0);
}

TEST(RandToken, ConcurrentDrawsNeverRepeat) {
  constexpr int kThreads = 8, kDraws = 2000;
  std::vector<std::vector<std::string>> drawn(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&drawn, t] {
      for (int i = 0; i < kDraws; ++i) {
        drawn[t].push_back(RandToken(8));
        RandNumber(10);  // numbers and tokens share the generator
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<std::string> distinct;
  for (const auto& tokens : drawn) distinct.insert(tokens.begin(), tokens.end());
  // 8 threads of 2000 draws make 16000 tokens; any repeat, within a thread or across threads,
  // would shrink the set below that.
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kThreads * kDraws));
}

std::string FirstTokenOfANewProcess() {
  // popen runs the command named by QV_RAND_TOKEN_TOOL and reads its output. A failed start gives
  // an empty string, which the size check in the test then rejects.
  FILE* pipe = popen(QV_RAND_TOKEN_TOOL, "r");
  if (!pipe) return "";
  char line[64] = {};
  std::string token = fgets(line, sizeof line, pipe) ? line : "";
  pclose(pipe);
  return token;
}

TEST(RandToken, ProcessStartsDrawDifferentTokens) {
  std::string first = FirstTokenOfANewProcess(), second = FirstTokenOfANewProcess();
  // RandToken(8) prints 16 hex digits, and fgets keeps the line feed, so a good line is 17
  // characters long.
  ASSERT_EQ(first.size(), 17u) << "16 digits and a line feed: " << first;
  EXPECT_NE(first, second);
}

}  // namespace
