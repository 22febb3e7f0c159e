/*
 * Picks the request's metric vendor and evaluates the vendor rule against it.
 */
#include "qvmetric/commander.h"

#include "qvrule/text_rules.h"

namespace qvmetric {

std::string RequestVendor(const qvjson::List<openrtb25::Metric>* metrics) {
  if (metrics == nullptr) return {};
  // The scan runs from the end, so the last metric naming a vendor wins.
  for (auto it = metrics->items().rbegin(); it != metrics->items().rend(); ++it) {
    if (!it->Vendor.empty()) return qvrule::ToLower(it->Vendor);
  }
  return {};
}

bool Commander::MAX_checkClient_Vendor(const Command& command) const {
  const std::string& op = command.Operator();
  if (vendor_.empty()) return false;
  // Any operator other than "=~" or "!~" makes the rule hold.
  if (op.size() != 2) return true;
  if (op == "=~") return qvrule::InList(vendor_, command.values);
  if (op == "!~") return !qvrule::InList(vendor_, command.values);
  return true;
}

}  // namespace qvmetric
