#include "json/decode.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "json/encode.h"
#include "sample_records.h"

namespace {

using qvjson::Decode;
using qvjson::DecodeStatus;
using qvjson_test::Sample;

// What a fragment decodes to, observed through the encoder: members in declaration order, empty ones left out.
struct Accepted {
  const char* name;
  std::string input;
  std::string written_back;
  friend void PrintTo(const Accepted& c, std::ostream* os) { *os << c.input; }
};

class DecodeAcceptsTest : public ::testing::TestWithParam<Accepted> {};

TEST_P(DecodeAcceptsTest, DecodesToExpectedRecord) {
  Sample sample;
  auto result = Decode(GetParam().input, sample);
  ASSERT_TRUE(result.ok()) << qvjson::DescribeDecodeResult(result);
  std::string out;
  ASSERT_EQ(qvjson::Encode(sample, out), qvjson::EncodeStatus::kOk);
  EXPECT_EQ(out, GetParam().written_back);
}

INSTANTIATE_TEST_SUITE_P(
    Fragments, DecodeAcceptsTest,
    ::testing::Values(
        // Integer forms and ranges.
        Accepted{"Int64Min", R"({"big":-9223372036854775808})", R"({"big":-9223372036854775808})"},
        Accepted{"Int64Max", R"({"big":9223372036854775807})", R"({"big":9223372036854775807})"},
        Accepted{"Int8Bounds", R"({"small":-128,"mid":2147483647})", R"({"small":-128,"mid":2147483647})"},
        Accepted{"NegativeZero", R"({"big":-0})", R"({})"},
        Accepted{"FloatForms", R"({"ratio":1.5E2})", R"({"ratio":150})"},
        Accepted{"FloatUnderflowIsZero", R"({"ratio":-1e-400})", R"({})"},
        Accepted{"IntegerIntoFloat", R"({"ratio":7})", R"({"ratio":7})"},
        // Unknown members are skipped, however nested.
        Accepted{"UnknownMembers", R"({"zzz":{"a":[1,{"b":null}],"c":"\u00e9"},"name":"x","yyy":[]})",
                 R"({"name":"x"})"},
        // Names: exact, else without regard to case; escapes in keys are undone first.
        Accepted{"CaseBlindNames", R"({"NAME":"x","Big":2,"FLAG":true})", R"({"name":"x","big":2,"flag":true})"},
        Accepted{"LowerCaseOfMixedKey", R"({"regionfips104":"A"})", R"({"regionFIPS104":"A"})"},
        Accepted{"LongSFoldsToS", "{\"\xC5\xBFmall\":5}", R"({"small":5})"},
        Accepted{"EscapedKey", R"({"n\u0061me":"x"})", R"({"name":"x"})"},
        Accepted{"EmbeddedMembersInLine", R"({"name":"n","level":3,"id":"x"})", R"({"id":"x","level":3,"name":"n"})"},
        // Duplicates: the later member wins; a record given twice merges, a list given twice is replaced.
        Accepted{"DuplicateScalar", R"({"name":"a","name":"b"})", R"({"name":"b"})"},
        Accepted{"DuplicateRecordMerges", R"({"child":{"a":1,"b":"x"},"child":{"b":"y"}})",
                 R"({"child":{"a":1,"b":"y"}})"},
        Accepted{"DuplicateListReplaces", R"({"items":[{"a":1},{"a":2}],"items":[{"b":"z"}]})",
                 R"({"items":[{"b":"z"}]})"},
        // Null leaves a member as it was, a raw member too; a null inside a raw value is part of its bytes.
        Accepted{"NullKeepsEarlierValue",
                 R"({"name":"a","name":null,"child":{"a":1},"child":null,"ext":{"b":2},"ext":null})",
                 R"({"name":"a","child":{"a":1},"ext":{"b":2}})"},
        Accepted{"NullLeavesAbsent", R"({"maybe":null,"tags":null,"byid":null,"big":null,"ext":null})", R"({})"},
        Accepted{"NullElements", R"({"tags":[null,"a"],"items":[null]})", R"({"tags":["","a"],"items":[{}]})"},
        Accepted{"RawNullInside", R"({"ext":{"a":null}})", R"({"ext":{"a":null}})"},
        // Raw members keep their value; written back compacted with the output escapes.
        Accepted{"RawCompactedOnWrite", "{\"ext\": { \"a\" : [1, 2.50] ,\n \"b\":\"<x> \\n\" } }",
                 R"({"ext":{"a":[1,2.50],"b":"\u003cx\u003e \n"}})"},
        Accepted{"RawScalar", R"({"ext":"text"})", R"({"ext":"text"})"},
        // Optional integers: present 0 stays present.
        Accepted{"OptionalZero", R"({"maybe":0})", R"({"maybe":0})"},
        // Maps: keys sorted as text on the way out.
        Accepted{"IntegerKeyMap", R"({"byid":{"10":"a","2":"b","1":"c"}})", R"({"byid":{"1":"c","10":"a","2":"b"}})"},
        Accepted{"TextKeyMap", R"({"byname":{"b":1,"a":2}})", R"({"byname":{"a":2,"b":1}})"},
        // Only the first value is read.
        Accepted{"TrailingValueIgnored", R"({"name":"a"}{"name":"b"})", R"({"name":"a"})"},
        Accepted{"TrailingGarbageIgnored", "{\"name\":\"a\"} ]]] \xff", R"({"name":"a"})"},
        Accepted{"Whitespace", " \t\r\n{ \"name\" : \"a\" , \"tags\" : [ \"x\" , \"y\" ] }",
                 R"({"name":"a","tags":["x","y"]})"},
        // Texts: escapes undone, invalid UTF-8 and unpaired surrogates become U+FFFD.
        Accepted{"Escapes", R"({"name":"\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00"})",
                 "{\"name\":\"\\\"\\\\/\\u0008\\u000c\\n\\r\\t\xC3\xA9\xF0\x9F\x98\x80\"}"},
        Accepted{"InvalidByte",
                 "{\"name\":\"a\xFF"
                 "b\"}",
                 "{\"name\":\"a\xEF\xBF\xBD"
                 "b\"}"},
        Accepted{"CutSequenceEachByte",
                 "{\"name\":\"\xE2\x82"
                 "a\"}",
                 "{\"name\":\"\xEF\xBF\xBD\xEF\xBF\xBD"
                 "a\"}"},
        Accepted{"EncodedSurrogate", "{\"name\":\"\xED\xA0\x80\"}",
                 "{\"name\":\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"}"},
        Accepted{"LoneHighSurrogate", R"({"name":"\ud800x"})", "{\"name\":\"\xEF\xBF\xBDx\"}"},
        Accepted{"LoneLowSurrogate", R"({"name":"\udc00\ud800"})", "{\"name\":\"\xEF\xBF\xBD\xEF\xBF\xBD\"}"},
        Accepted{"HighThenHigh", R"({"name":"\ud800\ud83d\ude00"})", "{\"name\":\"\xEF\xBF\xBD\xF0\x9F\x98\x80\"}"}),
    [](const auto& p) { return std::string(p.param.name); });

struct Refused {
  const char* name;
  std::string input;
  DecodeStatus status;
  friend void PrintTo(const Refused& c, std::ostream* os) { *os << c.input; }
};

class DecodeRefusesTest : public ::testing::TestWithParam<Refused> {};

TEST_P(DecodeRefusesTest, FailsWithStatus) {
  Sample sample;
  EXPECT_EQ(Decode(GetParam().input, sample).status, GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(
    Fragments, DecodeRefusesTest,
    ::testing::Values(
        // Integer members take integer syntax within range only.
        Refused{"Fraction", R"({"big":300.0})", DecodeStatus::kTypeMismatch},
        Refused{"Exponent", R"({"big":3e2})", DecodeStatus::kTypeMismatch},
        Refused{"QuotedNumber", R"({"big":"5"})", DecodeStatus::kTypeMismatch},
        Refused{"Int8Over", R"({"small":128})", DecodeStatus::kTypeMismatch},
        Refused{"Int8Under", R"({"small":-129})", DecodeStatus::kTypeMismatch},
        Refused{"IntOver", R"({"mid":2147483648})", DecodeStatus::kTypeMismatch},
        Refused{"Int64Over", R"({"big":9223372036854775808})", DecodeStatus::kTypeMismatch},
        Refused{"Int64Under", R"({"big":-9223372036854775809})", DecodeStatus::kTypeMismatch},
        Refused{"Int64WayOver", R"({"big":123456789012345678901234567890})", DecodeStatus::kTypeMismatch},
        Refused{"FloatOverflow", R"({"ratio":1e400})", DecodeStatus::kTypeMismatch},
        // Other type mismatches.
        Refused{"NumberForText", R"({"name":5})", DecodeStatus::kTypeMismatch},
        Refused{"TextForFloat", R"({"ratio":"1"})", DecodeStatus::kTypeMismatch},
        Refused{"NumberForBool", R"({"flag":1})", DecodeStatus::kTypeMismatch},
        Refused{"ObjectForList", R"({"tags":{}})", DecodeStatus::kTypeMismatch},
        Refused{"TextForRecord", R"({"child":"x"})", DecodeStatus::kTypeMismatch},
        Refused{"ListForRecord", R"({"child":[]})", DecodeStatus::kTypeMismatch},
        Refused{"WrongElement", R"({"tags":["a",1]})", DecodeStatus::kTypeMismatch},
        Refused{"MismatchAfterGoodMembers", R"({"name":"a","items":[{"a":"1"}]})", DecodeStatus::kTypeMismatch},
        Refused{"TextMapKeyForInteger", R"({"byid":{"x":"a"}})", DecodeStatus::kTypeMismatch},
        Refused{"ArrayAtTop", R"([1])", DecodeStatus::kTypeMismatch},
        Refused{"TextAtTop", R"("x")", DecodeStatus::kTypeMismatch},
        // Syntax, unknown members included.
        Refused{"Unterminated", R"({"name":"a")", DecodeStatus::kSyntax},
        Refused{"TrailingComma", R"({"name":"a",})", DecodeStatus::kSyntax},
        Refused{"BadUnknownArray", R"({"zzz":[1,]})", DecodeStatus::kSyntax},
        Refused{"LeadingZero", R"({"zzz":01})", DecodeStatus::kSyntax},
        Refused{"BareMinus", R"({"zzz":-})", DecodeStatus::kSyntax},
        Refused{"BareDot", R"({"zzz":1.})", DecodeStatus::kSyntax},
        Refused{"ControlInText", "{\"zzz\":\"\x01\"}", DecodeStatus::kSyntax},
        Refused{"BadEscape", R"({"zzz":"\q"})", DecodeStatus::kSyntax},
        Refused{"ShortUnicodeEscape", R"({"name":"\u12"})", DecodeStatus::kSyntax},
        Refused{"BadLiteral", R"({"zzz":tru})", DecodeStatus::kSyntax},
        Refused{"UnquotedKey", R"({name:1})", DecodeStatus::kSyntax},
        Refused{"MissingComma", R"({"ext":[1 2]})", DecodeStatus::kSyntax},
        Refused{"MissingColon", R"({"a" "b"})", DecodeStatus::kSyntax},
        Refused{"NotJson", R"(hello)", DecodeStatus::kSyntax},
        Refused{"CutInsideUnknown", R"({"zzz":{"a":[)", DecodeStatus::kSyntax},
        // No value at all, and a null first value.
        Refused{"Empty", "", DecodeStatus::kEmpty}, Refused{"Blank", " \n\t ", DecodeStatus::kEmpty},
        Refused{"Null", "null", DecodeStatus::kNull},
        Refused{"NullThenAnything", " null{\"name\":1}", DecodeStatus::kNull}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(DecodeTest, AbsentAndEmptyListsStayApart) {
  Sample absent;
  ASSERT_TRUE(Decode(R"({"name":"x"})", absent).ok());
  EXPECT_TRUE(absent.Tags.absent());
  Sample empty;
  ASSERT_TRUE(Decode(R"({"tags":[]})", empty).ok());
  EXPECT_TRUE(empty.Tags.present());
  EXPECT_TRUE(empty.Tags.empty());
}

TEST(DecodeTest, ValuesLandInTheirMembers) {
  Sample sample;
  ASSERT_TRUE(Decode(R"({"small":-5,"ratio":0.1,"maybe":0,"child":{"a":7},"plain":[1,2],"ext":[ 1 ]})", sample).ok());
  EXPECT_EQ(sample.Small, -5);
  EXPECT_EQ(sample.Ratio, 0.1);
  ASSERT_TRUE(sample.Maybe.has_value());
  EXPECT_EQ(*sample.Maybe, 0);
  ASSERT_TRUE(sample.Child.has_value());
  EXPECT_EQ(sample.Child->A, 7);
  EXPECT_EQ(sample.Plain, (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(sample.Ext.bytes, "[ 1 ]");  // exact bytes, not compacted
}

TEST(DecodeTest, NullFirstValueLeavesTargetUntouched) {
  Sample sample;
  sample.Name = "kept";
  EXPECT_EQ(Decode("null", sample).status, DecodeStatus::kNull);
  EXPECT_EQ(sample.Name, "kept");
}

TEST(DecodeTest, ZeroDefaultAppliedAfterDecoding) {
  struct Case {
    std::string input;
    int64_t sequence;
  };
  for (const auto& c : {Case{R"({})", 1}, Case{R"({"sequence":0})", 1}, Case{R"({"sequence":3})", 3},
                        Case{R"({"sequence":null})", 1}}) {
    qvjson_test::WithDefault record;
    ASSERT_TRUE(Decode(c.input, record).ok()) << c.input;
    EXPECT_EQ(record.Sequence, c.sequence) << c.input;
  }
}

TEST(DecodeTest, DepthLimitCountsEveryContainer) {
  struct Case {
    std::string input;
    int max_depth;
    DecodeStatus status;
  };
  for (const auto& c :
       {Case{R"({"zzz":[[1]]})", 3, DecodeStatus::kOk}, Case{R"({"zzz":[[[1]]]})", 3, DecodeStatus::kTooDeep},
        Case{R"({"ext":{"a":{}}})", 3, DecodeStatus::kOk}, Case{R"({"ext":{"a":{"b":[]}}})", 3, DecodeStatus::kTooDeep},
        Case{R"({"items":[{"a":1}]})", 3, DecodeStatus::kOk}, Case{R"({"items":[{"a":1}]})", 2, DecodeStatus::kTooDeep},
        Case{R"({})", 1, DecodeStatus::kOk}, Case{R"({"child":{}})", 1, DecodeStatus::kTooDeep}}) {
    Sample sample;
    EXPECT_EQ(Decode(c.input, sample, {.max_depth = c.max_depth}).status, c.status) << c.input;
  }
}

// Every value counts, containers, skipped values and the outermost one included: each input holds exactly
// `values`, so it passes at that limit and fails one below it.
TEST(DecodeTest, ValueLimitCountsEveryValue) {
  struct Case {
    std::string input;
    size_t values;
  };
  for (const auto& c : {Case{R"({})", 1}, Case{R"({"name":"a"})", 2}, Case{R"({"tags":["a","b"]})", 4},
                        Case{R"({"items":[{},{"a":1}]})", 5}, Case{R"({"zzz":[{},{"a":[1,null]}],"x":{}})", 8},
                        Case{R"({"ext":{"a":[1,2],"b":{}}})", 6}, Case{R"({"byid":{"1":"a","2":"b"}})", 4},
                        Case{R"({"plain":[],"maybe":null})", 3}}) {
    Sample sample;
    EXPECT_TRUE(Decode(c.input, sample, {.max_values = c.values}).ok()) << c.input;
    Sample fewer;
    EXPECT_EQ(Decode(c.input, fewer, {.max_values = c.values - 1}).status, DecodeStatus::kTooManyValues) << c.input;
  }
}

// A text of many empty objects over the limit is refused before anything is made of it, where the limit was
// passed; one at the limit is decoded whole.
TEST(DecodeTest, ValueLimitStopsBeforeBuildingAnything) {
  auto items = [](int count) {
    std::string input = R"({"items":[{})";
    for (int i = 1; i < count; ++i) input += ",{}";
    return input + "]}";
  };
  Sample over;
  const auto result = Decode(items(1'000'000), over, {.max_values = 1'000});
  EXPECT_EQ(result.status, DecodeStatus::kTooManyValues);
  EXPECT_TRUE(over.Items.empty());
  EXPECT_EQ(result.offset, items(999).size() - 4);  // at the thousand-and-first value, not at the end
  Sample at;
  EXPECT_TRUE(Decode(items(998), at, {.max_values = 1'000}).ok());
  EXPECT_EQ(at.Items.size(), 998u);
}

// Every JSON string counts, wherever it is: a known member's value, a key, a skipped or raw member's text. Its
// length is the bytes written between its quotes, escapes as written. Each input's longest text is `text`: the
// input passes at that length and fails one below it, at the text's opening quote.
TEST(DecodeTest, TextLimitCountsEveryTextAsWritten) {
  struct Case {
    std::string input;
    std::string text;  // the longest, as written
  };
  for (const auto& c : {Case{R"({"name":"abcd"})", "abcd"}, Case{R"({"tags":["ab","abcde"]})", "abcde"},
                        Case{R"({"zzz":"abcdef"})", "abcdef"}, Case{R"({"zzz":[1,{"k":"abcdefgh"}]})", "abcdefgh"},
                        Case{R"({"ext":{"a":["abcde"]}})", "abcde"}, Case{R"({"ext":{"abcdef":1}})", "abcdef"},
                        Case{R"({"abcdefg":1})", "abcdefg"}, Case{R"({"byname":{"abcde":1}})", "abcde"},
                        Case{R"({"n\u0061me":"x"})", R"(n\u0061me)"}, Case{R"({"name":"a\nb"})", R"(a\nb)"},
                        Case{R"({"name":"\u00e9"})", R"(\u00e9)"}, Case{R"({"zzz":"ab\u00e9"})", R"(ab\u00e9)"},
                        Case{"{\"name\":\"\xc3\xa9\xc3\xa9\"}", "\xc3\xa9\xc3\xa9"}}) {
    Sample sample;
    const auto at = Decode(c.input, sample, {.max_text_bytes = c.text.size()});
    EXPECT_TRUE(at.ok()) << c.input << ": " << qvjson::DescribeDecodeResult(at);
    Sample shorter;
    const auto over = Decode(c.input, shorter, {.max_text_bytes = c.text.size() - 1});
    EXPECT_EQ(over.status, DecodeStatus::kTextTooLong) << c.input;
    EXPECT_EQ(over.offset, c.input.find('"' + c.text + '"')) << c.input;
  }
}

// A long text stops where the limit is passed, unfinished or not; one unfinished within the limit is not JSON.
TEST(DecodeTest, TextLimitStopsALongTextEarly) {
  const std::string long_text = R"({"id":"x","name":")" + std::string(10'000'000, 'v');
  for (const std::string& input : {long_text + R"("})", long_text}) {
    Sample sample;
    const auto result = Decode(input, sample, {.max_text_bytes = 1'000});
    EXPECT_EQ(result.status, DecodeStatus::kTextTooLong);
    EXPECT_EQ(result.offset, long_text.find("\"v"));
    EXPECT_TRUE(sample.Name.empty());
  }
  Sample sample;
  EXPECT_EQ(Decode(R"({"name":"abc)", sample, {.max_text_bytes = 1'000}).status, DecodeStatus::kSyntax);
}

TEST(DecodeTest, VeryDeepInputFailsWithoutExhaustingTheStack) {
  for (const char* key : {"zzz", "ext"}) {
    std::string input = std::string("{\"") + key + "\":" + std::string(1'000'000, '[');
    Sample sample;
    EXPECT_EQ(Decode(input, sample).status, DecodeStatus::kTooDeep) << key;
    EXPECT_EQ(Decode(input, sample, {.max_depth = 2'000'000}).status, DecodeStatus::kSyntax) << key;
  }
}

}  // namespace
