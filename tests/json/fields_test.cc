/*
 * Checks the declaration mechanism behind the encoder and decoder. ForEachField hands a visitor
 * each declared member in declaration order, together with its FieldInfo (name, key, embedded,
 * int64 and zero_as) and a reference typed as the member, which is const when the record is. It
 * also covers ValueOrEmpty and List's separate absent and empty states.
 */
#include "json/fields.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "sample_records.h"

namespace {

// kFieldCount matches Sample's sixteen QV_FIELD entries. The embedded Common is visited once as a
// field of its own, and RegionFIPS104 keeps its key's mixed case, so reordering Sample breaks
// these indices.
TEST(FieldsTest, VisitsFieldsInDeclarationOrderWithNamesKeysAndFlags) {
  qvjson_test::Sample sample;
  std::vector<std::string> seen;
  qvjson::ForEachField(sample, [&](const qvjson::FieldInfo& field, const auto&) {
    seen.push_back(std::string(field.name) + "/" + std::string(field.key) + (field.embedded() ? "/embedded" : ""));
  });
  ASSERT_EQ(seen.size(), qvjson::kFieldCount<qvjson_test::Sample>);
  EXPECT_EQ(seen.front(), "Common/common/embedded");
  EXPECT_EQ(seen[1], "Name/name");
  EXPECT_EQ(seen[14], "RegionFIPS104/regionFIPS104");
  EXPECT_EQ(seen.back(), "Ext/ext");
}

TEST(FieldsTest, VisitorReachesMembersByTheirTypes) {
  qvjson_test::WithDefault record;
  // Both members are int64_t, so one generic body serves. Sequence gets zero_as 1 without kInt64,
  // giving 1+10=11; Other has kInt64 and gives 0+100=100.
  qvjson::ForEachField(record, [](const qvjson::FieldInfo& field, auto& value) {
    static_assert(std::is_same_v<std::remove_cvref_t<decltype(value)>, int64_t>);
    value = field.zero_as + (field.int64() ? 100 : 10);
  });
  EXPECT_EQ(record.Sequence, 11);
  EXPECT_EQ(record.Other, 100);

  // The static_assert turns constness through a const view into a compile-time check.
  const qvjson_test::WithDefault& view = record;
  qvjson::ForEachField(view, [](const qvjson::FieldInfo&, auto& value) {
    static_assert(std::is_const_v<std::remove_reference_t<decltype(value)>>);
  });
}

// An empty optional yields a default Inner (A is 0); a present one yields its own value.
TEST(FieldsTest, ValueOrEmptyGivesAnEmptyRecordForAnAbsentOne) {
  std::optional<qvjson_test::Inner> absent;
  EXPECT_EQ(qvjson::ValueOrEmpty(absent).A, 0);
  std::optional<qvjson_test::Inner> present = qvjson_test::Inner{5, "x"};
  EXPECT_EQ(qvjson::ValueOrEmpty(present).B, "x");
}

// A List starts absent, becomes present on any change, and stays present once cleared. Only Reset
// makes it absent again, and Empty() builds one present but empty.
TEST(FieldsTest, ListKeepsAbsenceApartFromEmptiness) {
  qvjson::List<int> list;
  EXPECT_TRUE(list.absent());
  list.push_back(1);
  list.clear();
  EXPECT_TRUE(list.present());
  list.Reset();
  EXPECT_TRUE(list.absent());
  EXPECT_TRUE(qvjson::List<int>::Empty().present());
}

}  // namespace
