// What the rule families share: the operator rows of their rules and the readings of a call or of a request
// list that several families make.
//
// A rule reads its operator first (Command::Operator throws qvrule::MalformedCall when the call has none), then
// decides with Decide: an operator that is not two characters long, or not in the rule's row, is false. Readings
// that a rule keeps with its compiled call (Whole, ExactList) are built once per call and shared by every pass.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/list.h"
#include "qvrule/command.h"

namespace qvfamily_rules {

using qvrule::Command;

// The operators of a row, each mapped to "in" or "not in"; an unused place stays empty and matches nothing.
struct Operators {
  std::string_view in[2];
  std::string_view not_in[2];
};

inline constexpr Operators kAnyEquality{{"==", "=~"}, {"!=", "!~"}};
inline constexpr Operators kStrictEquality{{"=="}, {"!="}};
inline constexpr Operators kMatchOnly{{"=~"}, {"!~"}};

inline bool Listed(const std::string_view (&list)[2], std::string_view op) { return list[0] == op || list[1] == op; }

// The verdict of `operators` for `op` given whether the request matched; false for an unknown operator or one
// that is not two characters long. `matches` is only asked when the operator is known.
template <typename Matches>
bool Decide(const Operators& operators, std::string_view op, Matches&& matches) {
  if (op.size() != 2) return false;
  if (Listed(operators.in, op)) return matches();
  if (Listed(operators.not_in, op)) return !matches();
  return false;
}

// A membership rule: the request text against the call's value list (lower-cased, unquoted, trimmed). Reads the
// operator first; an empty request text is false.
bool Membership(std::string_view request, const Command& command, const Operators& operators);

// A whole-text rule: the request text against the whole values text (Whole), "==" and "=~" holding for equal
// texts, "!=" and "!~" for different ones. Reads the operator first; an empty request text is false.
bool SameText(std::string_view request, const Command& command, bool lower, bool trim);

// The operator of the rules that take it from the last argument: the operator after the last comma, or, in a
// call without a comma, the whole argument text; unquoted and trimmed. Never malformed.
std::string LastOperator(const Command& command);

// The whole values text unquoted, lower-cased when `lower`, trimmed when `trim`; kept with the call.
const std::string& Whole(const Command& command, bool lower, bool trim);

// The values text cut at ",", each item unquoted and trimmed, case kept; kept with the call.
const std::vector<std::string>& ExactList(const Command& command);

// One request list item as value lists hold theirs: lower-cased, unquoted and trimmed.
std::string ListItem(std::string_view item);

// Every item of a request list through ListItem, in the request's order.
std::vector<std::string> ListItems(const qvjson::List<std::string>& items);

// `text` read as a decimal integer (an optional sign and digits, nothing else); any other text, blanks and
// numbers out of range included, reads as 0.
int64_t IntegerOrZero(std::string_view text);

}  // namespace qvfamily_rules
