/*
 * Evaluates the extension rules for one pass against the decoded Ext, building each command's
 * parsed values through Command::Prepared. It remembers each ads.txt file's answer in
 * file_answers_, so later ads naming the same file skip the file lookup.
 */
#include "qvext/commander.h"

#include "qvrule/text_rules.h"

namespace qvext {
namespace {

// The SSP values: cut at ",", each unquoted and trimmed, case kept.
const std::vector<std::string>& SspValues(const Command& command) {
  return command.Prepared<std::vector<std::string>>([&] {
    std::vector<std::string> values;
    for (std::string_view item : qvrule::Cut(command.ValuesText(), ',')) {
      values.emplace_back(qvrule::TrimSpace(qvrule::Unquote(item)));
    }
    return values;
  });
}

}  // namespace

bool Commander::MAX_checkClient_SSP(const Command& command) const {
  const std::string& op = command.Operator();
  // With no ssp both operators are false, "!~" included.
  if (ext_.SSP.empty()) return false;
  if (op == "=~") return qvrule::InList(ext_.SSP, SspValues(command));
  if (op == "!~") return !qvrule::InList(ext_.SSP, SspValues(command));
  return false;
}

bool Commander::MAX_checkClient_Adstxt(const Command& command) const {
  const std::string& op = command.Operator();
  const std::string& file = command.Prepared<std::string>([&] { return qvrule::Unquote(command.ValuesText()); });
  if (file.empty() || (op != "==" && op != "!=")) return false;
  if (!ext_.Ads_txt || ext_.Ads_txt->Pub_id.empty()) return false;
  for (const auto& [name, answer] : file_answers_) {
    if (name == file) return answer;
  }
  const Ads_txt& ads_txt = *ext_.Ads_txt;
  // The numeric status is compared as decimal text, so status 1 must appear as "1" in the file's
  // third field.
  const bool answer = files_.ReadAds_txtfile(file, std::to_string(ads_txt.Status), ads_txt.Auth_id, ads_txt.Pub_id);
  file_answers_.emplace_back(file, answer);
  return answer;
}

}  // namespace qvext
