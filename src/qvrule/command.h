// One parsed rule call of a limitation text, and the two call parsers.
//
// A call is written as the rule name, "(", the argument text, ")". The argument text is the values text, a comma
// and the operator; it is divided at its last comma only, so values may hold commas, "-" and "^" and stay whole
// ("IAB1-2,IAB3,==" gives the values "IAB1-2,IAB3" and the operator "=="). An argument text without a comma gives
// one argument, the whole text; "()" gives one empty argument.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qvrule {

// A rule call that cannot be evaluated: no "(", or a part that its rule reads is missing. It rejects only the
// campaign whose limitation holds it.
class MalformedCall : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Command {
  std::string Name;
  std::vector<std::string> Args;  // the values text, then the operator when there is one

  // Derived once when the call is parsed, so that rules compare without re-deriving them per ad.
  std::optional<std::string> op;    // the operator: Args[1] unquoted and trimmed
  std::vector<std::string> values;  // the value list of Args[0] (text_rules.h)

  // The values text as written. Every parsed call has it.
  const std::string& ValuesText() const { return Args.front(); }

  // The operator; throws MalformedCall when the call has none.
  const std::string& Operator() const;

  bool operator==(const Command&) const = default;
};

// The argument text runs from the first "(" to the next "(" or ")", or to the end of the call. Absent when the
// call has no "(".
std::optional<Command> StringCommandParser(std::string_view call);

// For user-agent calls, whose values may hold brackets: the argument text is everything after the first "("
// with the last ")" removed (text after that bracket stays). Absent when the call has no "(".
std::optional<Command> StringCommandParserUA(std::string_view call);

}  // namespace qvrule
