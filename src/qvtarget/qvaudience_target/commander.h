// The audience rule: whether the viewer's cookie id stands in the segment files of the listed segments.
//
// The values are segment ids (cut at ",", lower-cased, unquoted, trimmed); every listed segment's file is read
// (segment_files.h), and each one that cannot be read or is malformed is logged as
// "Error in reading segment csv file : " with its error and holds no ids. "=~" holds when some file holds the
// cookie id as the first field of a record; "!~" when none does and every file could be read, since an exclusion
// cannot be vouched for by a file that was not read. An empty cookie id or values text, or another operator, is
// false. A call without an operator throws qvrule::MalformedCall. On a thread that may not wait, a file not kept
// yet makes the rule false at once, its refusal noted for the caller (segment_files.h).
#pragma once

#include <array>
#include <string_view>

#include "qvrule/command.h"
#include "qvrule/rule_names.h"
#include "qvtarget/qvaudience_target/segment_files.h"

namespace qvaudience_target {

using qvrule::Command;

class Commander {
 public:
  // `files` must outlive the commander.
  Commander(std::string_view cookie, const SegmentFiles& files) : cookie_(cookie), files_(files) {}

#define QV_DECLARE_RULE(name) bool name(const Command& command) const;
  QV_AUDIENCE_RULES(QV_DECLARE_RULE)
#undef QV_DECLARE_RULE

#define QV_RULE_ENTRY(name) &Commander::name,
  static constexpr std::array kRules = {QV_AUDIENCE_RULES(QV_RULE_ENTRY)};
#undef QV_RULE_ENTRY

 private:
  std::string_view cookie_;
  const SegmentFiles& files_;
};

}  // namespace qvaudience_target
