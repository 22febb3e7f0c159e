/*
 * Implements the readings that the rule families share. The membership and whole-text verdicts go
 * through Decide. The values text is parsed once per call and kept with Command::Prepared. Request
 * list items and integers are normalised the way value lists are.
 */
#include "qvtarget/family_rules/family_rules.h"

#include <charconv>

#include "qvrule/text_rules.h"

namespace qvfamily_rules {

bool Membership(std::string_view request, const Command& command, const Operators& operators) {
  // The operator is read before the empty check, so a call without an operator throws even when
  // the request text is empty.
  const std::string& op = command.Operator();
  if (request.empty()) return false;
  return Decide(operators, op, [&] { return qvrule::InList(request, command.values); });
}

bool SameText(std::string_view request, const Command& command, bool lower, bool trim) {
  const std::string& op = command.Operator();
  if (request.empty()) return false;
  return Decide(kAnyEquality, op, [&] { return request == Whole(command, lower, trim); });
}

std::string LastOperator(const Command& command) {
  if (command.op) return *command.op;
  // Without a parsed op, the operator is the last argument, unquoted and then trimmed.
  return std::string(qvrule::TrimSpace(qvrule::Unquote(command.Args.back())));
}

const std::string& Whole(const Command& command, bool lower, bool trim) {
  return command.Prepared<std::string>([&] {
    std::string unquoted = qvrule::Unquote(command.ValuesText());
    // Lower-casing comes before trimming, and the whole text is unquoted once rather than item by
    // item.
    if (lower) unquoted = qvrule::ToLower(unquoted);
    return trim ? std::string(qvrule::TrimSpace(unquoted)) : unquoted;
  });
}

const std::vector<std::string>& ExactList(const Command& command) {
  return command.Prepared<std::vector<std::string>>([&] {
    std::vector<std::string> list;
    for (std::string_view item : qvrule::Cut(command.ValuesText(), ',')) {
      list.emplace_back(qvrule::TrimSpace(qvrule::Unquote(item)));
    }
    return list;
  });
}

std::string ListItem(std::string_view item) {
  // The item is lower-cased, then unquoted, then trimmed, the order that value lists use.
  const std::string unquoted = qvrule::Unquote(qvrule::ToLower(item));
  return std::string(qvrule::TrimSpace(unquoted));
}

std::vector<std::string> ListItems(const qvjson::List<std::string>& items) {
  std::vector<std::string> out;
  out.reserve(items.size());
  for (const std::string& item : items) out.push_back(ListItem(item));
  return out;
}

int64_t IntegerOrZero(std::string_view text) {
  // A leading plus is removed here because from_chars accepts only a minus. A lone `+` and `+-5`
  // read as 0, and `+42` reads as 42.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() == '-') return 0;
  }
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Trailing text such as `12ab` fails the end check, and an out-of-range value fails with
  // result_out_of_range; both read as 0.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return 0;
  return value;
}

}  // namespace qvfamily_rules
