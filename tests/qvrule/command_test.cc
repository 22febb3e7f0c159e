/*
 * Checks how rule call text is cut up. StringCommandParser takes the name up to the first "(" and
 * splits the bracketed text at its last comma into values and operator. StringCommandParserUA
 * keeps inner brackets, so user-agent values survive. Operator() reads the final argument.
 * SplitLimitation turns a whole limitation into accept, reject or a list of call texts.
 */
#include "qvrule/command.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "qvrule/limitation.h"

namespace qvrule {
namespace {

using Args = std::vector<std::string>;

// In "MAX_checkClient_Os('Android','iOS','=~')" the name ends at "(", and only the last comma
// separates the values "'Android','iOS'" from the operator "'=~'". Quotes are still in place at
// this stage.
TEST(CommandParserTest, NameAndArgumentsAtTheLastComma) {
  struct Case {
    std::string call;
    std::string name;
    Args args;
  };
  const std::vector<Case> cases = {
      {"MAX_checkClient_Os('Android','iOS','=~')", "MAX_checkClient_Os", {"'Android','iOS'", "'=~'"}},
      {"MAX_checkClient_BlockedCategory(IAB1-2,IAB3,==)", "MAX_checkClient_BlockedCategory", {"IAB1-2,IAB3", "=="}},
      {"MAX_checkClient_Buyeruid(1f0e-44^aa,==)", "MAX_checkClient_Buyeruid", {"1f0e-44^aa", "=="}},
      {"MAX_checkGeo_Country(US,==", "MAX_checkGeo_Country", {"US", "=="}},  // no ")": the text runs to the end
      {"MAX_checkGeo_Country()", "MAX_checkGeo_Country", {""}},
      {"MAX_checkGeo_Country(US)", "MAX_checkGeo_Country", {"US"}},
      {"MAX_checkClient_Os(ios,==) trailing", "MAX_checkClient_Os", {"ios", "=="}},  // after ")" is dropped
      {"MAX_checkClient_Os(io(s,==)", "MAX_checkClient_Os", {"io"}},                 // a "(" in a value ends it
      {" MAX_checkClient_Os(ios,==)", " MAX_checkClient_Os", {"ios", "=="}},
      {"(x,==)", "", {"x", "=="}},
  };
  for (const Case& c : cases) {
    std::optional<Command> command = StringCommandParser(c.call);
    ASSERT_TRUE(command) << c.call;
    EXPECT_EQ(command->Name, c.name) << c.call;
    EXPECT_EQ(command->Args, c.args) << c.call;
  }
  // Text without any "(" gives no command, whether it is a bare rule name or the word TRUE.
  EXPECT_FALSE(StringCommandParser("MAX_checkClient_Os"));
  EXPECT_FALSE(StringCommandParser("TRUE"));
}

TEST(CommandParserTest, UserAgentCallsKeepBracketsAndCommasOfTheValue) {
  const std::string ua =
      "Mozilla/5.0 (iPhone; CPU iPhone OS 14_4 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko)";
  std::optional<Command> command = StringCommandParserUA("MAX_checkClient_Useragent(" + ua + ",==)");
  ASSERT_TRUE(command);
  EXPECT_EQ(command->Name, "MAX_checkClient_Useragent");
  EXPECT_EQ(command->Args, (Args{ua, "=="}));
  // Only the last ")" goes; text after it stays with the operator.
  command = StringCommandParserUA("MAX_checkClient_Useragent(a (b),==) x");
  ASSERT_TRUE(command);
  // For "a (b),==) x", dropping the final ")" leaves "a (b),== x", and the last comma then splits
  // it into "a (b)" and "== x".
  EXPECT_EQ(command->Args, (Args{"a (b)", "== x"}));
  EXPECT_FALSE(StringCommandParserUA("MAX_checkClient_Useragent"));
  // The plain parser cuts the same call at its inner brackets.
  EXPECT_EQ(StringCommandParser("MAX_checkClient_Useragent(" + ua + ",==)")->Args, (Args{"Mozilla/5.0 "}));
}

TEST(CommandParserTest, OperatorIsUnquotedAndTrimmedAndItsAbsenceIsMalformed) {
  // The operator argument "' =~ '" loses its blanks and quotes, and values keep only the arguments
  // before it.
  std::optional<Command> command = StringCommandParser("MAX_checkClient_Os(ios, ' =~ ')");
  ASSERT_TRUE(command);
  EXPECT_EQ(command->Operator(), "=~");
  EXPECT_EQ(command->values, (Args{"ios"}));
  command = StringCommandParser("MAX_checkClient_Os(ios)");
  ASSERT_TRUE(command);
  // With a single argument there is no operator, so asking for it throws MalformedCall instead of
  // returning empty text.
  EXPECT_THROW(command->Operator(), MalformedCall);
}

TEST(LimitationSplitTest, AcceptRejectAndCalls) {
  struct Case {
    std::string text;
    LimitationKind kind;
    std::vector<std::string_view> calls;
  };
  // Only the exact texts "" and "true" accept. A text made only of " and " and " or " separators
  // rejects. Anything else becomes calls: " or " is cut like " and ", empty pieces are dropped and
  // other blanks stay.
  const std::vector<Case> cases = {
      {"", LimitationKind::kAccept, {}},
      {"true", LimitationKind::kAccept, {}},
      {"TRUE", LimitationKind::kCalls, {"TRUE"}},
      {" true", LimitationKind::kCalls, {" true"}},
      {" and ", LimitationKind::kReject, {}},
      {" or  and  or ", LimitationKind::kReject, {}},
      {"a(1,==) and b(2,==)", LimitationKind::kCalls, {"a(1,==)", "b(2,==)"}},
      {"a(1,==) or b(2,==) and c(3,==)", LimitationKind::kCalls, {"a(1,==)", "b(2,==)", "c(3,==)"}},
      {"a(1,==) and  b(2,==)", LimitationKind::kCalls, {"a(1,==)", " b(2,==)"}},  // the extra blank stays
      {" and a(1,==) and  and ", LimitationKind::kCalls, {"a(1,==)"}},
      {"a(x and y,==)", LimitationKind::kCalls, {"a(x", "y,==)"}},  // brackets do not protect " and "
  };
  for (const Case& c : cases) {
    LimitationSplit split = SplitLimitation(c.text);
    EXPECT_EQ(split.kind, c.kind) << "'" << c.text << "'";
    EXPECT_EQ(split.calls, c.calls) << "'" << c.text << "'";
  }
}

}  // namespace
}  // namespace qvrule
