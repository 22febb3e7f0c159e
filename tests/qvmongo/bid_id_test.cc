#include "qvmongo/bid_id.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

TEST(ResponseIdTest, TagHexDigitsOfTheObjectIdAndStamp) {
  qvmongo::ObjectId objid = qvmongo::ObjectId::New();
  std::string id = qvmongo::MakeResponseId(qvmongo::kVersionTag30, objid, "202112231845");
  EXPECT_TRUE(std::regex_match(id, std::regex("30[0-9a-f]{24}_202112231845"))) << id;
  EXPECT_EQ(id.size(), 27u + 12u);
  EXPECT_EQ(id.substr(2, 24), objid.Hex());
  EXPECT_NE(qvmongo::ObjectId::New(), objid);
}

TEST(ResponseIdTest, StampIsTheDigitsAfterTheFirstSeparator) {
  const std::pair<std::string, std::string> cases[] = {
      {"25" + std::string(24, 'a') + "_20213970", "20213970"},
      {"30" + std::string(24, 'a') + "_2021511130_extra", "2021511130"},
      {"25" + std::string(24, 'a'), ""},                     // no stamp
      {"25" + std::string(24, 'a') + "_", ""},               // empty stamp
      {"25" + std::string(24, 'a') + "_2021/../admin", ""},  // not digits: names no collection
      {"25" + std::string(24, 'a') + "_2021 ", ""},
      {"2", ""},
      {"", ""},
  };
  for (const auto& [id, stamp] : cases) EXPECT_EQ(qvmongo::ResponseIdStamp(id), stamp) << id;
}

}  // namespace
