/*
 * Covers response ids built from a two-character version tag, the object id's 24 lower-case hex
 * digits, an underscore and a digit stamp, and reading them back. ResponseIdStamp pulls out the
 * stamp alone and returns empty for anything it refuses, while ParseBidId splits a whole id into
 * its parts and fills the problem text on each refusal.
 */
#include "qvmongo/bid_id.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

TEST(ResponseIdTest, TagHexDigitsOfTheObjectIdAndStamp) {
  qvmongo::ObjectId objid = qvmongo::ObjectId::New();
  std::string id = qvmongo::MakeResponseId(qvmongo::kVersionTag30, objid, "202112231845");
  EXPECT_TRUE(std::regex_match(id, std::regex("30[0-9a-f]{24}_202112231845"))) << id;
  // 2 tag characters, 24 hex digits and 1 underscore make 27, plus the 12-digit stamp.
  EXPECT_EQ(id.size(), 27u + 12u);
  EXPECT_EQ(id.substr(2, 24), objid.Hex());
  EXPECT_NE(qvmongo::ObjectId::New(), objid);
}

TEST(ResponseIdTest, StampIsTheDigitsAfterTheFirstSeparator) {
  // Stamps of 8 and 10 digits are read, text after a second underscore is ignored, and 7 or 13
  // digits, spaces or path characters all yield empty.
  const std::pair<std::string, std::string> cases[] = {
      {"25" + std::string(24, 'a') + "_20213970", "20213970"},
      {"30" + std::string(24, 'a') + "_2021511130_extra", "2021511130"},
      {"25" + std::string(24, 'a'), ""},                     // no stamp
      {"25" + std::string(24, 'a') + "_", ""},               // empty stamp
      {"25" + std::string(24, 'a') + "_2021/../admin", ""},  // not digits: names no collection
      {"25" + std::string(24, 'a') + "_2021 ", ""},
      {"25" + std::string(24, 'a') + "_2021397", ""},        // shorter than any stamp
      {"25" + std::string(24, 'a') + "_2021122318450", ""},  // longer than any stamp
      {"2", ""},
      {"", ""},
  };
  for (const auto& [id, stamp] : cases) EXPECT_EQ(qvmongo::ResponseIdStamp(id), stamp) << id;
}

TEST(ResponseIdTest, ParsedBackIntoTagObjectIdAndStamp) {
  const std::string hex = "5F1e2D3c4B5a69788796a5b4";
  qvmongo::BidIdParts parts;
  std::string problem;
  const std::string id = "25" + hex + "_20213970_x";  // the parts borrow its text
  ASSERT_TRUE(qvmongo::ParseBidId(id, parts, problem)) << problem;
  EXPECT_EQ(parts.tag, "25");
  // trimmed is everything after the tag, trailing suffix included; the mixed-case hex is accepted
  // and Hex() gives it back lower-cased.
  EXPECT_EQ(parts.trimmed, hex + "_20213970_x");
  EXPECT_EQ(parts.objid.Hex(), "5f1e2d3c4b5a69788796a5b4");
  EXPECT_EQ(parts.stamp, "20213970");

  // Refused in turn: empty, too short, no stamp, 23 or 25 hex digits, a non-hex g, a non-digit
  // stamp and an empty stamp.
  const std::string refused[] = {
      "",
      "2",
      "25" + hex,
      "25" + hex.substr(1) + "_20213970",
      "25" + hex + "0_20213970",
      "25" + std::string(23, 'a') + "g_20213970",
      "25" + hex + "_2021x970",
      "25" + hex + "_",
  };
  for (const std::string& bad : refused) {
    problem.clear();
    EXPECT_FALSE(qvmongo::ParseBidId(bad, parts, problem)) << bad;
    EXPECT_FALSE(problem.empty()) << bad;
  }
}

}  // namespace
