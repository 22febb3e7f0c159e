/*
 * Checks what the encoder writes: quoted text through AppendQuoted, numbers through AppendDouble,
 * whole records through Encode, and the low-level Writer. The record types come from
 * sample_records.h, and one test fills a Sample through Decode first, so decoded values are
 * checked on their way back out. Encode failures are checked to leave the output string exactly as
 * it was before the call: a leading "prefix" survives, and an empty string stays empty.
 */
#include "json/encode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "json/decode.h"
#include "json/writer.h"
#include "sample_records.h"

namespace {

using qvjson::EncodeStatus;

// Starts from an empty string, so the result is only what AppendQuoted added, surrounding quotes
// included.
std::string Quoted(std::string_view text) {
  std::string out;
  qvjson::AppendQuoted(out, text);
  return out;
}

TEST(EncodeTest, StringEscapes) {
  struct Case {
    std::string text;
    std::string json;
  };
  for (const auto& c : {
           Case{"plain", R"("plain")"},
           Case{"q\"b\\", R"("q\"b\\")"},
           Case{"\n\r\t", R"("\n\r\t")"},
           Case{std::string("\b\f\x01\x1f\x00", 5), R"("\u0008\u000c\u0001\u001f\u0000")"},
           Case{"<a href=x&y>", R"("\u003ca href=x\u0026y\u003e")"},
           Case{"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
           Case{"/\x7f", "\"/\x7f\""},
           Case{"\xC3\xA9\xF0\x9F\x98\x80", "\"\xC3\xA9\xF0\x9F\x98\x80\""},
           Case{"a\xFF"
                "b\xC0\x80",
                R"("a\ufffdb\ufffd\ufffd")"},
           Case{"long run of plain text longer than sixteen bytes <",
                R"("long run of plain text longer than sixteen bytes \u003c")"},
       }) {
    EXPECT_EQ(Quoted(c.text), c.json);
  }
}

// The cases fix the number forms. Whole values stay plain up to 1e20 and switch to "e+" form at
// 1e21. Small values stay plain down to 0.000001 and switch to exponent form at 1e-7. -0 keeps its
// sign. A 19-digit value is written with its shortest distinguishing digits followed by zeros.
TEST(EncodeTest, FloatForms) {
  struct Case {
    double value;
    std::string json;
  };
  for (const auto& c : {
           Case{0, "0"},
           Case{-0.0, "-0"},
           Case{1, "1"},
           Case{-1.5, "-1.5"},
           Case{0.1, "0.1"},
           Case{1.0 / 3, "0.3333333333333333"},
           Case{150, "150"},
           Case{1e20, "100000000000000000000"},
           Case{123456789012345680000.0, "123456789012345680000"},
           Case{1152921504606846976.0, "1152921504606847000"},
           Case{1e21, "1e+21"},
           Case{1.5e300, "1.5e+300"},
           Case{-2e21, "-2e+21"},
           Case{0.000001, "0.000001"},
           Case{1e-7, "1e-7"},
           Case{1.5e-7, "1.5e-7"},
           Case{1e-10, "1e-10"},
           Case{5e-324, "5e-324"},
           Case{12.34, "12.34"},
       }) {
    std::string out;
    qvjson::AppendDouble(out, c.value);
    EXPECT_EQ(out, c.json) << c.json;
  }
}

// Name comes before Ratio in declaration order, so part of the record is already written when the
// bad value is reached. The unchanged "prefix" shows the encoder takes that partial output back.
TEST(EncodeTest, NonFiniteFailsTheEncode) {
  for (double value :
       {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    qvjson_test::Sample sample;
    sample.Name = "x";
    sample.Ratio = value;
    std::string out = "prefix";
    EXPECT_EQ(qvjson::Encode(sample, out), EncodeStatus::kNonFinite);
    EXPECT_EQ(out, "prefix");
  }
}

// Valid raw bytes are compacted: whitespace is dropped outside strings and kept inside them.
// Escapes and number text stay as written, and output escaping and U+FFFD replacement are applied.
// Broken, doubled or unknown values fail with kInvalidRaw.
TEST(EncodeTest, RawMembers) {
  struct Case {
    std::string raw;
    std::string json;  // empty: the encode fails
  };
  for (const auto& c : {
           Case{" { \"a\" : [ 1 , true , null ] } ", R"({"ext":{"a":[1,true,null]}})"},
           Case{"\"x y\\n\\u0041\"", R"({"ext":"x y\n\u0041"})"},
           Case{"\"<&>\xE2\x80\xA8\"", R"({"ext":"\u003c\u0026\u003e\u2028"})"},
           Case{"\"\xFF\"", R"({"ext":"\ufffd"})"},
           Case{"[\"\\\"\", \" \"]", R"({"ext":["\""," "]})"},
           Case{"-1.50e+3", R"({"ext":-1.50e+3})"},
           Case{"{\"a\":1", ""},
           Case{"1 2", ""},
           Case{"nope", ""},
       }) {
    qvjson_test::Sample sample;
    sample.Ext.bytes = c.raw;
    std::string out;
    EncodeStatus status = qvjson::Encode(sample, out);
    if (c.json.empty()) {
      EXPECT_EQ(status, EncodeStatus::kInvalidRaw) << c.raw;
      EXPECT_EQ(out, "");
    } else {
      EXPECT_EQ(status, EncodeStatus::kOk) << c.raw;
      EXPECT_EQ(out, c.json);
    }
  }
}

// Sample{} has only empty members, so it writes "{}". With kAlways, each empty member is written
// anyway: absent optionals, an absent List and empty RawJson become null, a by-value record
// becomes {}, and a List made by Empty() becomes [].
TEST(EncodeTest, EmptyMembersLeftOutUnlessAlwaysWritten) {
  std::string out;
  ASSERT_EQ(qvjson::Encode(qvjson_test::Sample{}, out), EncodeStatus::kOk);
  EXPECT_EQ(out, "{}");
  out.clear();
  ASSERT_EQ(qvjson::Encode(qvjson_test::AlwaysWritten{}, out), EncodeStatus::kOk);
  EXPECT_EQ(out, R"({"text":"","number":0,"real":0,"maybe":null,"child":null,"byvalue":{},"absent":null,)"
                 R"("empty":[],"nomap":null,"ext":null})");
}

// The input gives members in scrambled order, yet output follows Sample's declarations. The
// embedded Common's id comes first with no "common" key, and a present maybe of 0 is kept.
TEST(EncodeTest, MembersInDeclarationOrderWithEmbeddedInLine) {
  qvjson_test::Sample sample;
  ASSERT_TRUE(
      qvjson::Decode(R"({"ext":{},"items":[{"a":4}],"plain":[1,2],"tags":["t"],"maybe":0,"name":"n","id":"i"})", sample)
          .ok());
  std::string out;
  ASSERT_EQ(qvjson::Encode(sample, out), EncodeStatus::kOk);
  EXPECT_EQ(out, R"({"id":"i","name":"n","maybe":0,"tags":["t"],"items":[{"a":4}],"plain":[1,2],"ext":{}})");
}

// Sequence holds 0, and ZeroAs{1} writes it as 1; Other stays 0 and is left out.
TEST(EncodeTest, ZeroDefaultWritten) {
  std::string out;
  ASSERT_EQ(qvjson::Encode(qvjson_test::WithDefault{}, out), EncodeStatus::kOk);
  EXPECT_EQ(out, R"({"sequence":1})");
}

// Commas go only between elements and members, never right after an opening bracket. Keys get the
// same escaping as values.
TEST(EncodeTest, WriterPlacesCommasAndEscapesKeys) {
  std::string out;
  qvjson::Writer writer(out);
  writer.BeginObject();
  writer.Key("a<b");
  writer.BeginArray();
  writer.Int(-3);
  writer.BeginObject();
  writer.EndObject();
  writer.BeginArray();
  writer.EndArray();
  writer.Null();
  writer.EndArray();
  writer.Key("c");
  writer.Bool(false);
  writer.EndObject();
  EXPECT_TRUE(writer.ok());
  EXPECT_EQ(out, R"({"a\u003cb":[-3,{},[],null],"c":false})");
}

}  // namespace
