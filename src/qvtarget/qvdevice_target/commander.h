// The device and geo rules: one operation per rule name, over the request texts of one pass.
//
// Each rule takes a parsed call and says whether it holds. Without a device every rule is false, and without a
// geo object every geo rule. A rule whose operator is not two characters long, or not one of its row's
// operators, is false; so is a rule whose request text is empty (the OS name test of "nn" aside). A call that
// lacks a part its rule reads (the operator; the "|" of a brand, OS or city value; four bounds; a bound that is
// no number) throws qvrule::MalformedCall, which rejects the campaign.
#pragma once

#include <array>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qvrule/command.h"
#include "qvrule/rule_names.h"
#include "qvtables/country_codes.h"
#include "qvtarget/qvdevice_target/device_view.h"

namespace qvdevice_target {

using qvrule::Command;

class Commander {
 public:
  // `view` and `codes` must outlive the commander.
  Commander(const DeviceView& view, const qvtables::CountryCodes& codes) : view_(view), codes_(codes) {}

#define QV_DECLARE_RULE(name) bool name(const Command& command) const;
  QV_DEVICE_RULES(QV_DECLARE_RULE)
#undef QV_DECLARE_RULE

#define QV_RULE_ENTRY(name) &Commander::name,
  static constexpr std::array kRules = {QV_DEVICE_RULES(QV_RULE_ENTRY)};
#undef QV_RULE_ENTRY

 private:
  // The lower-cased conversion of a lower-case three-letter code, asked of the stores once per pass.
  const std::string& Converted(const std::string& code, qvtables::CodeOrigin origin) const;

  const DeviceView& view_;
  const qvtables::CountryCodes& codes_;
  mutable std::deque<std::pair<std::string, std::string>> conversions_;  // grows without moving entries
};

}  // namespace qvdevice_target
