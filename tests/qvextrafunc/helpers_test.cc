/*
 * Checks the qvextrafunc helpers on lists, texts, numbers and VAST protocols, first on plain
 * vectors and then on the lists held by decoded OpenRTB 2.5 and 3.0 models, where absent and
 * present-but-empty lists must be told apart. Concepts checked by static_assert prove at compile
 * time that a text is never accepted where a list is expected. The remaining tables pin exact
 * outputs, including edge values such as negative numbers, out-of-range seconds and unrecognized
 * image types.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/decode.h"
#include "openrtb/openrtb25/bid_request.h"
#include "openrtb/openrtb3/request.h"
#include "qvextrafunc/lists.h"
#include "qvextrafunc/number.h"
#include "qvextrafunc/text.h"
#include "qvextrafunc/vast.h"

namespace {

using namespace qvextrafunc;
using Texts = std::vector<std::string>;
using Ints = std::vector<int64_t>;

// In_array matches only when the value and the list elements have the same type: an int against
// int64_t elements, or a text against a text, gives false instead of converting.
TEST(InArray, SameKindAndContent) {
  const Texts os = {"android", "ios"};
  struct Case {
    bool got, want;
    const char* what;
  } cases[] = {
      {In_array("ios", os), true, "text in a list of texts"},
      {In_array(std::string("IOS"), os), false, "case counts"},
      {In_array("ios", std::string("ios")), false, "a text is no list"},
      {In_array(int64_t{5}, Texts{"5"}), false, "an integer is no text"},
      {In_array(5, Ints{5}), false, "a 32-bit integer is no 64-bit one"},
      {In_array(int64_t{5}, Ints{1, 5}), true, "integers"},
      {In_array("x", std::optional<Texts>{}), false, "absent list"},
      {In_array("x", std::optional<Texts>{Texts{"x"}}), true, "present list"},
      {In_array("x", std::nullopt), false, "nothing"},
      {In_array(Ints{1, 2}, std::vector<Ints>{{1}, {1, 2}}), true, "nested lists compare deeply"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

template <typename Model>
Model Decoded(std::string_view json) {
  Model model;
  EXPECT_TRUE(qvjson::Decode(json, model).ok()) << json;
  return model;
}

// The helpers on the lists the request models hold (qvjson::List, absent or present, inside optionals).
TEST(ListHelpers, WorkOnTheModelsOwnLists) {
  // wseat is present and empty while badv and bapp are absent, which the cases below tell apart.
  const auto req = Decoded<openrtb25::BidRequest>(
      R"({"cur":["USD","EUR","USD"],"bcat":["IAB1","IAB2"],"wseat":[],"site":{"cat":["IAB1","IAB2"]},)"
      R"("imp":[{"id":"1","video":{"protocols":[2,3,5,13,2]},)"
      R"("native":{"request":{"assets":[{"id":1,"img":{"type":3,"mime":["image/webp","image/png"]}}]}}}]})");
  const auto req3 = Decoded<openrtb3::Request>(
      R"({"cur":["USD"],"context":{"restrictions":{"bcat":["IAB3"],"battr":[1,2]},"site":{"cat":["IAB3"]}}})");
  const auto& video = *req.Imp[0].Video;
  const auto& mime = req.Imp[0].Native->Request->Asset[0].Img->Mime;
  const auto& restrictions = req3.Context.Restrictions;

  struct Case {
    bool got, want;
    const char* what;
  } cases[] = {
      {In_array("IAB2", req.Bcat), true, "text in a 2.5 list"},
      {In_array(std::string("IAB9"), req.Bcat), false, "text not in it"},
      {In_array(int64_t{5}, video.Protocols), true, "integer in a 2.5 list"},
      {In_array(int64_t{7}, video.Protocols), false, "integer not in it"},
      {In_array("x", req.BAdv), false, "absent list"},
      {In_array("x", req.WSeat), false, "present empty list"},
      {In_array("IAB3", restrictions->Bcat), true, "text in a 3.0 list"},
      {In_array(int64_t{2}, restrictions->Battr), true, "integer in a 3.0 list"},
      {In_array("IAB3", req3.Context.Site->Cat), true, "list inside optionals"},
      {In_array("IAB3", std::optional<qvjson::List<std::string>>{}), false, "absent optional list"},
      {CheckEqual(req.Bcat, req.Site->Inventory.Cat), true, "two present equal lists"},
      {CheckEqual(req.BAdv, req.BApp), true, "two absent lists"},
      {CheckEqual(req.BAdv, req.WSeat), false, "absent and present empty"},
      {CheckEqual(req.WSeat, Texts{}), true, "present empty and an empty vector"},
      {CheckEqual(req.Cur, req3.Cur), false, "lists of both versions that differ"},
      {CheckEqual(req3.Context.Site->Cat, restrictions->Bcat), true, "equal 3.0 lists"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;

  EXPECT_EQ(ArrayToString(req.Cur, ","), "USD,EUR,USD");
  EXPECT_EQ(ArrayToString(video.Protocols, ","), "2,3,5,13,2");
  EXPECT_EQ(ArrayToString(req.BAdv, ","), "");
  EXPECT_EQ(RemoveDuplicates(req.Cur), (Texts{"USD", "EUR"}));
  EXPECT_EQ(RemoveDuplicates(video.Protocols), (Ints{2, 3, 5, 13}));
  EXPECT_EQ(Vasttype(video.Protocols).ctype1, (Ints{1, 2}));
  // webp, which has no word of its own, leaves an empty first entry before png.
  EXPECT_EQ(ImageMimeType(mime), ",png");
  // An absent list yields the same four words as an empty one does.
  EXPECT_EQ(ImageMimeType(req.BAdv), "jpg,gif,jpeg,png");
}

// A text is one value, never a list of characters: the helpers that need a list refuse it at compile time.
template <typename L>
concept Joinable = requires(const L& list) {
  ArrayToString(list, ",");
};
template <typename L>
concept Deduplicable = requires(const L& list) {
  RemoveDuplicates(list);
};
template <typename A, typename B>
concept Comparable = requires(const A& a, const B& b) {
  CheckEqual(a, b);
};
// Each static_assert compiles a call inside a requires-expression, so any overload that took a
// std::string or a scalar as a list would break the build here.
static_assert(Joinable<qvjson::List<std::string>> && Joinable<Ints> && !Joinable<std::string> && !Joinable<int64_t>);
static_assert(Deduplicable<qvjson::List<int64_t>> && !Deduplicable<std::string>);
static_assert(Comparable<qvjson::List<std::string>, std::optional<Texts>> && !Comparable<std::string, Texts>);

TEST(ReplaceNth, ReplacesOnlyTheNthOccurrence) {
  struct Case {
    const char *s, *old, *old1, *with, *with1;
    int64_t n;
    const char* want;
  } cases[] = {
      {"ios,android,==", ",", "", "^", "", 2, "ios,android^=="},  // the rule parsers' last comma
      {"ios,android,==", ",", "", "-", "", 1, "ios-android,=="},
      {"ios,android,==", ",", "", "^", "", 3, "ios,android,=="},
      {"ios,android,==", ",", "", "^", "", 0, "ios,android,=="},
      {"ios,android,==", ",", "", "^", "", -1, "ios,android,=="},
      {"aaaa", "aa", "", "X", "", 2, "aaX"},  // occurrences do not overlap
      {"abc", "", "", "X", "", 1, "abc"},
      {"a_b c,d", ",", "_", "-", "+", 1, "a+b"},     // second pair first, then cut at the first blank
      {"a_b,c", ",", "_", "-", "+", 1, "a+b-c"},     // no blank: nothing cut
      {"a_b c,d", ",", "_", "-", "", 1, "a_b c-d"},  // a half pair is ignored
      {"a_b c", ",", "_", "-", "+", 1, "a+b c"},     // not found: step one only, no cut
  };
  // n counts occurrences from 1; an n past the last occurrence, zero or negative leaves the text
  // unchanged.
  for (const Case& c : cases) {
    EXPECT_EQ(ReplaceNth(c.s, c.old, c.old1, c.with, c.with1, c.n), c.want) << c.s << " n=" << c.n;
  }
}

TEST(ClockTexts, AddZerosAndSecondsToTime) {
  struct Case {
    int64_t input;
    const char* want;
  };
  for (const Case& c :
       {Case{0, "00"}, Case{7, "07"}, Case{9, "09"}, Case{10, "10"}, Case{123, "123"}, Case{-5, "-5"}}) {
    // AddZeros pads 0 to 9 to two digits; 10 and above and negative values are written unchanged.
    EXPECT_EQ(AddZeros(c.input), c.want) << c.input;
  }
  for (const Case& c : {Case{0, "00:00:00"}, Case{59, "00:00:59"}, Case{75, "00:01:15"}, Case{3600, "01:00:00"},
                        Case{3725, "01:02:05"}, Case{86399, "23:59:59"}, Case{86400, ""}, Case{-5, "00:00:-5"}}) {
    // 3725 = 1 × 3600 + 2 × 60 + 5 gives "01:02:05"; 86400, a full day, gives "", and -5 only
    // reaches the seconds field.
    EXPECT_EQ(SecondsToTime(c.input), c.want) << c.input;
  }
}

TEST(ImageMimeType, WordsOfTheListedTypes) {
  struct Case {
    Texts list;
    const char* want;
  } cases[] = {
      {{}, "jpg,gif,jpeg,png"},
      {{"image/jpg", "image/gif", "image/jpeg", "image/png"}, "jpg,gif,jpeg,png"},
      {{"image/png", "image/webp"}, "png,png"},
      {{"image/webp", "image/png"}, ",png"},
      {{"image/webp"}, ""},
      {{"image/png", "image/webp", "image/webp"}, "png,png,png"},
      {{"IMAGE/PNG"}, ""},
  };
  // Types are matched case-sensitively, and the webp rows pin the current output exactly.
  for (const Case& c : cases) EXPECT_EQ(ImageMimeType(c.list), c.want) << ::testing::PrintToString(c.list);
}

TEST(ArrayToString, TextFormWithDelimiter) {
  EXPECT_EQ(ArrayToString(Texts{"USD", "EUR"}, ","), "USD,EUR");
  EXPECT_EQ(ArrayToString(Texts{}, ","), "");
  // A blank inside an element becomes the delimiter, and nested lists keep only their inner
  // brackets once the outer ones at the ends are removed.
  EXPECT_EQ(ArrayToString(Texts{"a b"}, ","), "a,b");
  EXPECT_EQ(ArrayToString(Ints{1, 2, 3}, "|"), "1|2|3");
  EXPECT_EQ(ArrayToString(std::vector<Ints>{{1, 2}, {3}}, ","), "1,2],[3");
  EXPECT_EQ(ArrayToString(Texts{"a", "x]"}, ","), "a,x");  // brackets at the ends go, whoever wrote them
}

TEST(RemoveDuplicates, KeepsFirstOccurrencesInOrder) {
  EXPECT_EQ(RemoveDuplicates(Ints{3, 1, 3, 2, 1}), (Ints{3, 1, 2}));
  EXPECT_EQ(RemoveDuplicates(Texts{"b", "a", "b"}), (Texts{"b", "a"}));
  EXPECT_EQ(RemoveDuplicates(Ints{}), Ints{});
}

TEST(Vasttype, ProtocolsToVastDocuments) {
  const std::string in = "image_overlay", wrap = "VAST_OVERLAY_FORMAT_WRAPPER";
  struct Case {
    Ints protocols, classes, kinds;
    Texts formats;
  } cases[] = {
      {{2, 3, 5, 6}, {1, 2}, {1, 2}, {in, wrap}}, {{1, 4}, {}, {}, {}}, {{12, 2, 11, 13}, {4, 1}, {2, 1}, {wrap, in}},
      {{7, 8, 7}, {3}, {1, 2}, {in, wrap}},       {{}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    // The three outputs are parallel and follow the order in which protocols first appear: repeats
    // collapse, as in {7, 8, 7}, and 1 and 4 produce nothing.
    VastTypes got = Vasttype(c.protocols);
    EXPECT_EQ(got.ctype1, c.classes) << ::testing::PrintToString(c.protocols);
    EXPECT_EQ(got.inWrap, c.kinds) << ::testing::PrintToString(c.protocols);
    EXPECT_EQ(got.ovWrap, c.formats) << ::testing::PrintToString(c.protocols);
  }
}

TEST(CheckEqual, AbsentPresentAndContent) {
  using Opt = std::optional<Texts>;
  struct Case {
    Opt a, b;
    bool want;
  } cases[] = {
      {std::nullopt, std::nullopt, true},        {Opt{Texts{}}, std::nullopt, false},
      {Opt{Texts{}}, Opt{Texts{}}, true},        {Opt{{"a", "b"}}, Opt{{"a", "b"}}, true},
      {Opt{{"a", "b"}}, Opt{{"a", "B"}}, false}, {Opt{{"a", "b"}}, Opt{{"a"}}, false},
      {Opt{{"a", "b"}}, Opt{{"b", "a"}}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckEqual(c.a, c.b), c.want) << ::testing::PrintToString(c.a) << " " << ::testing::PrintToString(c.b);
    // Each case also runs reversed, so equality must be symmetric; content and order both count,
    // and an absent list never equals a present one, even an empty one.
    EXPECT_EQ(CheckEqual(c.b, c.a), c.want);
  }
}

TEST(StringToFloat, DecimalNotationOnlyAndAlwaysFinite) {
  struct Case {
    const char* text;
    double want;
  } cases[] = {
      {"2500", 2500}, {"1.5", 1.5},      {"-2", -2},   {"+3", 3},     {".5", 0.5}, {"5.", 5},       {"1e3", 1000},
      {"1E-2", 0.01}, {"-0.25e1", -2.5}, {"", 0},      {"inf", 0},    {"-inf", 0}, {"Infinity", 0}, {"nan", 0},
      {"NaN", 0},     {"0x10", 0},       {"1e400", 0}, {"-1e400", 0}, {" 1", 0},   {"1 ", 0},       {"abc", 0},
      {"1e", 0},      {".", 0},          {"-", 0},     {"1_000", 0},  {"1,5", 0},  {"++1", 0},
  };
  // Only plain decimal text with an optional sign, point and exponent converts; blanks, hex,
  // infinities, NaN, separators and out-of-range values such as 1e400 all give 0.
  for (const Case& c : cases) EXPECT_EQ(StringToFloat(c.text), c.want) << '"' << c.text << '"';
}

}  // namespace
