/*
 * Checks how qvjson encodes and decodes GetAd records. Every member is written in declaration
 * order, even when it holds zero. Nullable fields become objects holding a value and a Valid flag,
 * and text escapes <, > and &. Map keys come out sorted as text. A decoded list equals the written
 * one, while Matched_deal is left out of the encoding.
 */
#include "qvgetad/getad.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "json/decode.h"
#include "json/encode.h"
#include "json/reader.h"
#include "qvgetad/candidate_list.h"

namespace {

using qvgetad::AdRecords;
using qvgetad::GetAd;

std::string Json(const AdRecords& list) {
  std::string out;
  EXPECT_EQ(qvjson::Encode(list, out), qvjson::EncodeStatus::kOk);
  return out;
}

// The member names of a JSON object, in order.
std::vector<std::string> MemberNames(std::string_view json) {
  std::vector<std::string> names;
  qvjson::Reader reader(json);
  // ReadObject calls the lambda once per member key. SkipValue moves the reader past that member's
  // value so the next key can be read, and its result is what the lambda returns.
  EXPECT_TRUE(reader.ReadObject([&](std::string_view key) {
    names.emplace_back(key);
    return reader.SkipValue();
  }));
  return names;
}

GetAd EveryKindFilled() {
  GetAd ad;
  ad.Ad_id = 7121;
  ad.Clientname = "Harbor <Travel> & Co";
  ad.Revenue = "9.0000";
  ad.SecondRevenue = {"8.0000", true};
  ad.Width = -3;
  // The keys are given out of order (2, 10, 1) so the encoder's ordering shows. As text, "10"
  // sorts before "2".
  ad.Data_objects = std::map<int64_t, std::string>{{2, "desc"}, {10, "desc2"}, {1, "sponsor"}};
  ad.Vast_video_duration = {30, true};
  ad.Vast_video_height = {0, true};  // a valid 0 is not NULL
  // A valid empty string sits alongside the valid 0 above: both must stay distinct from an invalid
  // field.
  ad.Blocked_category = {"", true};
  return ad;
}

TEST(GetAdJsonTest, ABannerRecordWritesAll117MembersInFieldOrder) {
  GetAd banner;
  banner.Ad_id = 1;
  std::string json;
  ASSERT_EQ(qvjson::Encode(banner, json), qvjson::EncodeStatus::kOk);
  std::vector<std::string> names = MemberNames(json);
  // A record with only Ad_id set still yields all 117 names, so any member added or dropped
  // changes this count.
  ASSERT_EQ(names.size(), 117u);
  EXPECT_EQ(names[0], "Ad_id");
  EXPECT_EQ(names[11], "Data_objects");
  EXPECT_EQ(names[19], "SecondRevenue");
  EXPECT_EQ(names[35], "Vast_video_duration");
  EXPECT_EQ(names[116], "Blocked_category");
  // Zero values are written, not left out.
  for (std::string_view member :
       {R"("Title":"")", R"("Length":0)", R"("Data_objects":null)", R"("SecondRevenue":{"String":"","Valid":false})",
        R"("Vast_video_duration":{"Int64":0,"Valid":false})", R"("Vast_type":0)"}) {
    EXPECT_NE(json.find(member), std::string::npos) << member;
  }
}

TEST(GetAdJsonTest, ValuesTakeTheirCacheForms) {
  std::string json = Json({EveryKindFilled()});
  for (std::string_view member : {
           R"("Clientname":"Harbor \u003cTravel\u003e \u0026 Co")",
           R"("Data_objects":{"1":"sponsor","10":"desc2","2":"desc"})",  // keys in text order
           R"("Width":-3)",
           R"("SecondRevenue":{"String":"8.0000","Valid":true})",
           R"("Vast_video_duration":{"Int64":30,"Valid":true})",
           R"("Vast_video_height":{"Int64":0,"Valid":true})",
       }) {
    EXPECT_NE(json.find(member), std::string::npos) << member;
  }
  // An empty list encodes as an empty array.
  EXPECT_EQ(Json({}), "[]");
}

TEST(GetAdJsonTest, ReadingTheFormBackGivesEqualRecords) {
  GetAd twice = EveryKindFilled();
  // A default record sits between two equal filled ones, so the comparison needs decoding to keep
  // both order and duplicates.
  AdRecords written{EveryKindFilled(), GetAd{}, twice};
  AdRecords read;
  ASSERT_TRUE(qvjson::Decode(Json(written), read).ok());
  EXPECT_EQ(read, written);
}

TEST(GetAdJsonTest, TheMatchedDealIsNotPartOfTheForm) {
  GetAd copy = EveryKindFilled();
  copy.Deal_id = "d1,d2";
  copy.Matched_deal = "d2";
  // With a matched deal set, BidDealId gives that one deal. After the round trip below,
  // Matched_deal is unset, and it falls back to the whole Deal_id text.
  EXPECT_EQ(copy.BidDealId(), "d2");
  AdRecords read;
  ASSERT_TRUE(qvjson::Decode(Json({copy}), read).ok());
  ASSERT_EQ(read.size(), 1u);
  EXPECT_FALSE(read[0].Matched_deal);
  EXPECT_EQ(read[0].BidDealId(), "d1,d2");
}

}  // namespace
