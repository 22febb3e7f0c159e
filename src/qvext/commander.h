// The extension rules, over the decoded extension of one pass.
//
// MAX_checkClient_SSP: the extension's `ssp` (case kept) against the values cut at "," (each unquoted and
// trimmed, case kept); "=~" holds when it is listed, "!~" when it is not; no `ssp` or another operator: false.
// MAX_checkClient_Adstxt: the values text (unquoted, untrimmed) names an ads.txt file; with "==" or "!=" alike
// it holds when that file lists the extension's publisher id, status and authority id (adstxt.h); it is false
// for another operator, an empty file name, no `ads_txt` or an empty publisher id. A call without an operator
// throws qvrule::MalformedCall, which rejects the ad.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "qvext/adstxt.h"
#include "qvext/ext_record.h"
#include "qvrule/command.h"
#include "qvrule/rule_names.h"

namespace qvext {

using qvrule::Command;

class Commander {
 public:
  // `ext` and `files` must outlive the commander.
  Commander(const Ext& ext, const AdsTxtFiles& files) : ext_(ext), files_(files) {}

#define QV_DECLARE_RULE(name) bool name(const Command& command) const;
  QV_EXT_RULES(QV_DECLARE_RULE)
#undef QV_DECLARE_RULE

#define QV_RULE_ENTRY(name) &Commander::name,
  static constexpr std::array kRules = {QV_EXT_RULES(QV_RULE_ENTRY)};
#undef QV_RULE_ENTRY

 private:
  const Ext& ext_;
  const AdsTxtFiles& files_;
  // The answers of the files checked in this pass: the request's values are fixed, so a file answers once.
  mutable std::vector<std::pair<std::string, bool>> file_answers_;
};

}  // namespace qvext
