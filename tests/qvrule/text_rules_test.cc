#include "qvrule/text_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvrule {
namespace {

TEST(TextRulesTest, CaseMappingIsUnicodeSimpleMapping) {
  struct Case {
    std::string text, lower, upper;
  };
  const std::vector<Case> cases = {
      {"iOS Android", "ios android", "IOS ANDROID"},
      {"ÉCOLE", "école", "ÉCOLE"},
      {"İstanbul", "istanbul", "İSTANBUL"},   // dotted capital I lowers to a plain i, one code point
      {"straße", "straße", "STRAßE"},         // no one-to-many mapping: ß stays
      {"\xE2\x84\xAA", "k", "\xE2\x84\xAA"},  // the Kelvin sign
      {"Ωμέγα", "ωμέγα", "ΩΜΈΓΑ"},
      {"a\xFFz", "a\xEF\xBF\xBDz", "A\xEF\xBF\xBDZ"},  // a byte that is no UTF-8 becomes U+FFFD
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToLower(c.text), c.lower) << c.text;
    EXPECT_EQ(ToUpper(c.text), c.upper) << c.text;
  }
}

TEST(TextRulesTest, TrimRemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  EXPECT_EQ(TrimSpace(" \t ios \n"), "ios");
  EXPECT_EQ(TrimSpace("\xC2\xA0"
                      "new york\xE3\x80\x80"),
            "new york");                                   // no-break space, ideographic space
  EXPECT_EQ(TrimSpace("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");  // zero-width space is no white space
  EXPECT_EQ(TrimSpace("   "), "");
  EXPECT_EQ(TrimSpace("a b"), "a b");
}

TEST(TextRulesTest, ValueListLowersUnquotesAndTrimsEachItemKeepingEmptyOnes) {
  EXPECT_EQ(ValueList("'Android', 'iOS'"), (std::vector<std::string>{"android", "ios"}));
  EXPECT_EQ(ValueList("a,,' B '"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(ValueList(""), (std::vector<std::string>{""}));
  EXPECT_TRUE(InList("ios", ValueList("Android,IOS")));
  EXPECT_FALSE(InList("io", ValueList("Android,IOS")));
}

}  // namespace
}  // namespace qvrule
