#include "qvphp/unserialize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using qvphp::Unserialize;
using qvphp::Value;

// The text of member `key`, or "<absent>" / "<kind N>" when it is none.
std::string TextOf(const Value& array, std::string_view key) {
  const Value* value = array.Find(key);
  if (value == nullptr) return "<absent>";
  if (value->kind != Value::Kind::kString) return "<kind " + std::to_string(static_cast<int>(value->kind)) + ">";
  return value->text;
}

// The serialized form of a string: s:<byte length>:"<bytes>";
std::string S(std::string_view text) { return "s:" + std::to_string(text.size()) + ":\"" + std::string(text) + "\";"; }

TEST(UnserializeTest, StringsAreTakenByTheirByteLength) {
  // "Café Müller" is 11 characters in 13 bytes. The other strings would end early if the reader looked for the
  // closing quote or for the next member.
  const std::string odd = "say \";N;i:1;d:2.5;\" now";
  const std::string text = "a:4:{" + S("title") + "s:13:\"Caf\xC3\xA9 M\xC3\xBCller\";" + S("odd") + S(odd) + S("") +
                           S("") + S("x") + S("\"") + "}";
  qvphp::Result result = Unserialize(text);
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(TextOf(result.value, "title"), "Caf\xC3\xA9 M\xC3\xBCller");
  EXPECT_EQ(TextOf(result.value, "odd"), odd);
  EXPECT_EQ(TextOf(result.value, ""), "");
  EXPECT_EQ(TextOf(result.value, "x"), "\"");
  // Counted in characters, the title would run into the next member.
  EXPECT_FALSE(Unserialize("a:1:{" + S("title") + "s:11:\"Caf\xC3\xA9 M\xC3\xBCller\";}").ok());
}

TEST(UnserializeTest, EveryScalarKindAndNestedArrays) {
  const std::string text =
      "a:9:{s:1:\"n\";N;s:1:\"t\";b:1;s:1:\"f\";b:0;s:1:\"i\";i:-42;s:1:\"d\";d:0.5;s:1:\"e\";d:1.0E+25;"
      "i:7;s:5:\"seven\";s:1:\"a\";a:2:{i:0;s:3:\"one\";i:1;a:1:{s:4:\"deep\";i:9;}}s:3:\"inf\";d:-INF;}";
  qvphp::Result result = Unserialize(text);
  ASSERT_TRUE(result.ok()) << result.error;
  const Value& v = result.value;
  ASSERT_EQ(v.members.size(), 9u);
  EXPECT_TRUE(v.Find("n")->IsNull());
  EXPECT_TRUE(v.Find("t")->boolean);
  EXPECT_EQ(v.Find("f")->kind, Value::Kind::kBool);
  EXPECT_FALSE(v.Find("f")->boolean);
  EXPECT_EQ(v.Find("i")->integer, -42);
  EXPECT_EQ(v.Find("d")->number, 0.5);
  EXPECT_EQ(v.Find("e")->number, 1.0e25);
  EXPECT_EQ(TextOf(v, "7"), "seven");  // integer keys are found by their decimal text
  const Value* nested = v.Find("a");
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(TextOf(*nested, "0"), "one");
  ASSERT_NE(nested->Find("1"), nullptr);
  EXPECT_EQ(nested->Find("1")->Find("deep")->integer, 9);
  EXPECT_TRUE(std::isinf(v.Find("inf")->number) && v.Find("inf")->number < 0);
  EXPECT_EQ(v.Find("missing"), nullptr);
  EXPECT_EQ(v.Find("t")->Find("x"), nullptr);  // not an array
}

TEST(UnserializeTest, ARepeatedKeyGivesTheLaterValue) {
  qvphp::Result result = Unserialize("a:2:{s:1:\"k\";s:1:\"a\";s:1:\"k\";s:1:\"b\";}");
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(TextOf(result.value, "k"), "b");
}

TEST(UnserializeTest, BytesAfterTheFirstValueAreNotRead) {
  qvphp::Result result = Unserialize("s:2:\"ok\";trailing garbage");
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(result.value.text, "ok");
}

TEST(UnserializeTest, TruncatedOrMalformedInputIsAnErrorWithoutAValue) {
  std::string too_deep;
  for (int i = 0; i < qvphp::kMaxDepth + 1; ++i) too_deep += "a:1:{i:0;";
  too_deep += "N;";
  for (int i = 0; i < qvphp::kMaxDepth + 1; ++i) too_deep += "}";
  for (const std::string& text : {
           std::string(""),
           std::string("s:5:\"abc\";"),                  // length beyond the input
           std::string("s:3:\"abcd\";"),                 // no quote after the length
           std::string("s:3:\"abc\""),                   // no semicolon
           std::string("s:-1:\"\";"),                    // negative length
           std::string("s:18446744073709551616:\"\";"),  // length out of range
           std::string("s:3"),
           std::string("i:12"),
           std::string("i:;"),
           std::string("i:1x;"),
           std::string("i:9223372036854775808;"),
           std::string("d:;"),
           std::string("d:inf;"),
           std::string("d:1.5.5;"),
           std::string("b:2;"),
           std::string("b:"),
           std::string("N"),
           std::string("x:1;"),
           std::string("O:8:\"stdClass\":0:{}"),
           std::string("r:1;"),
           std::string("a:1:{s:1:\"k\";"),     // value missing
           std::string("a:1:{s:1:\"k\";N;"),   // closing brace missing
           std::string("a:2:{s:1:\"k\";N;}"),  // fewer entries than counted
           std::string("a:1:{d:1.5;N;}"),      // float key
           std::string("a:1:{N;N;}"),          // null key
           std::string("a:99999999999:{}"),    // count beyond the input
           std::string("a:1:{i:0;N;i:1;N;}"),  // more entries than counted
           too_deep,
           std::string("\x00\xff garbage", 10),
       }) {
    SCOPED_TRACE(text);
    qvphp::Result result = Unserialize(text);
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.error.find("php unserialize: "), std::string::npos) << result.error;
    EXPECT_TRUE(result.value.IsNull());
    EXPECT_TRUE(result.value.members.empty());
  }
}

TEST(UnserializeTest, NestingUpToTheLimitReads) {
  std::string deepest;
  for (int i = 0; i < qvphp::kMaxDepth; ++i) deepest += "a:1:{i:0;";
  deepest += "s:1:\"x\";";
  for (int i = 0; i < qvphp::kMaxDepth; ++i) deepest += "}";
  EXPECT_TRUE(Unserialize(deepest).ok());
}

}  // namespace
