/*
 * Checks DecodeExt, which reads a request extension JSON into an Ext record. Member names match
 * exactly or, failing that, without regard to case; a member of the wrong JSON type empties or
 * leaves absent only its own field; and text that is not one valid JSON object leaves the whole
 * record empty.
 */
#include "qvext/ext_record.h"

#include <gtest/gtest.h>

namespace qvext {
namespace {

TEST(ExtRecordTest, MembersMatchExactlyThenWithoutCase) {
  Ext ext = DecodeExt(R"({"SSP":"Ex1","AT":"2","Ads_Txt":{"STATUS":1,"auth_id":"a","pub_id":"p"},"wt":1.5})");
  EXPECT_EQ(ext.SSP, "Ex1");
  EXPECT_EQ(ext.At, "2");
  ASSERT_TRUE(ext.Ads_txt);
  EXPECT_EQ(ext.Ads_txt->Status, 1);
  EXPECT_EQ(ext.Ads_txt->Pub_id, "p");
  EXPECT_EQ(ext.WT, 1.5);
  // An exact name wins over an earlier case-blind one.
  EXPECT_EQ(DecodeExt(R"({"SSP":"upper","ssp":"lower"})").SSP, "lower");
  EXPECT_EQ(DecodeExt(R"({"ssp":"lower","SSP":"upper"})").SSP, "upper");  // the later member wins
}

TEST(ExtRecordTest, AMistypedMemberEmptiesOnlyItsField) {
  Ext ext = DecodeExt(
      R"({"at":5,"ssp":"x","wt":"heavy","ads_txt":{"status":"1","pub_id":"p"},"google":{"detected_vertical":7},)"
      R"("other":[1,{"a":null}]})");
  EXPECT_EQ(ext.At, "");
  EXPECT_EQ(ext.SSP, "x");
  EXPECT_EQ(ext.WT, 0);
  ASSERT_TRUE(ext.Ads_txt);
  EXPECT_EQ(ext.Ads_txt->Status, 0);
  EXPECT_EQ(ext.Ads_txt->Pub_id, "p");
  ASSERT_TRUE(ext.Google);
  EXPECT_TRUE(ext.Google->Detected_vertical.empty());
  EXPECT_FALSE(DecodeExt(R"({"ads_txt":"p","ssp":"x"})").Ads_txt);
  EXPECT_FALSE(DecodeExt(R"({"ads_txt":null})").Ads_txt);
}

TEST(ExtRecordTest, InvalidJsonLeavesTheRecordEmpty) {
  // A trailing comma, an unclosed object, an array, a bare string, empty text and a cut-off
  // literal are all rejected.
  for (const char* text : {R"({"ssp":"x",})", R"({"ssp":"x","ads_txt":{"pub_id":"p"})", "[]", "\"ssp\"", "", "nul"}) {
    SCOPED_TRACE(text);
    Ext ext = DecodeExt(text);
    EXPECT_EQ(ext.SSP, "");
    EXPECT_FALSE(ext.Ads_txt);
  }
}

}  // namespace
}  // namespace qvext
