#include "qvsource/commander.h"

#include <string_view>

#include "qvrule/text_rules.h"

namespace qvsource {
namespace {

// The values text without its quotes, read once per compiled call.
const std::string& Unquoted(const Command& command) {
  return command.Prepared<std::string>([&] { return qvrule::Unquote(command.ValuesText()); });
}

// "==" holds when the texts are equal, "!=" when they differ; any other operator never holds.
bool Compare(std::string_view request, const Command& command) {
  const std::string& op = command.Operator();
  if (request.empty()) return false;
  if (op == "==") return request == Unquoted(command);
  if (op == "!=") return request != Unquoted(command);
  return false;
}

}  // namespace

SourceView ReadSource(const openrtb3::Source* source, const openrtb25::Source* source25) {
  SourceView view;
  if (source != nullptr) {
    view = SourceView{true, std::to_string(source->FinalSaleDecision), source->TID};
  } else if (source25 != nullptr) {
    view = SourceView{true, std::to_string(source25->FinalSaleDecision), source25->TransactionID};
  }
  return view;
}

bool Commander::MAX_checkClient_Exchange(const Command& command) const {
  return Compare(view_.present ? std::string_view(view_.fd) : std::string_view(), command);
}

bool Commander::MAX_checkClient_SourceTid(const Command& command) const {
  const bool sized = view_.tid.size() > 11 && view_.tid.size() < 19;
  return Compare(view_.tid, command) && sized;
}

}  // namespace qvsource
