/*
 * Checks that RunAdapter calls the search, passes its AdSearchResult to the callback and returns
 * the result's list. A result holding an error yields an empty list. A search that throws yields
 * an empty list too, skips the callback and logs one line with the exception's text.
 */
#include "qvgetad_models/adapter.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/store_testing.h"

namespace {

using qvgetad_models::AdSearchResult;
using qvgetad_models::RunAdapter;

TEST(RunAdapterTest, HandsOnTheListOrNothingAfterAnErrorOrAFailure) {
  store_testing::LogCapture log;
  std::vector<std::string> seen;
  auto note = [&](const AdSearchResult& result) { seen.push_back(result.err ? result.err.text() : "ok"); };

  AdSearchResult found;
  qvgetad::GetAd ad;
  ad.Ad_id = 7;
  found.list = qvgetad::CandidateList{ad};
  qvgetad::CandidateList list = RunAdapter([&] { return found; }, note);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Ad_id, 7);

  EXPECT_TRUE(RunAdapter([] { return AdSearchResult{{}, qvdb::Error(1146, "no such table")}; }, note).empty());
  EXPECT_EQ(seen, (std::vector<std::string>{"ok", "no such table"}));

  EXPECT_TRUE(RunAdapter([]() -> AdSearchResult { throw std::length_error("too long"); }, note).empty());
  EXPECT_EQ(seen.size(), 2u) << "no result to report";
  EXPECT_EQ(log.Messages(), std::vector<std::string>{"Error occured :  too long  Recovered from panic"});
}

}  // namespace
