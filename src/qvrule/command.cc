/*
 * Parses one rule call into a Command. Each parser finds the first "(" and cuts out the argument
 * text in its own way. Build then divides that text at its last comma into the values text and the
 * operator, and derives the value list and the trimmed, unquoted operator once.
 */
#include "qvrule/command.h"

#include "qvrule/text_rules.h"

namespace qvrule {
namespace {

Command Build(std::string_view name, std::string_view argument_text) {
  Command command;
  command.Name.assign(name);
  const size_t last_comma = argument_text.rfind(',');
  if (last_comma == std::string_view::npos) {
    command.Args.emplace_back(argument_text);
  } else {
    command.Args.emplace_back(argument_text.substr(0, last_comma));
    command.Args.emplace_back(argument_text.substr(last_comma + 1));
    command.op.emplace(TrimSpace(Unquote(command.Args[1])));
  }
  command.values = ValueList(command.Args[0]);
  return command;
}

}  // namespace

const std::string& Command::Operator() const {
  if (!op) throw MalformedCall("rule call " + Name + " has no operator");
  return *op;
}

std::optional<Command> StringCommandParser(std::string_view call) {
  const size_t open = call.find('(');
  if (open == std::string_view::npos) return std::nullopt;
  std::string_view rest = call.substr(open + 1);
  // When no bracket follows, find_first_of gives npos and substr keeps everything to the end of
  // the call.
  rest = rest.substr(0, rest.find_first_of("()"));
  return Build(call.substr(0, open), rest);
}

std::optional<Command> StringCommandParserUA(std::string_view call) {
  const size_t open = call.find('(');
  if (open == std::string_view::npos) return std::nullopt;
  std::string rest(call.substr(open + 1));
  const size_t close = rest.rfind(')');
  if (close != std::string::npos) rest.erase(close, 1);
  return Build(call.substr(0, open), rest);
}

}  // namespace qvrule
