#include "qvtarget/qvaudience_target/commander.h"

#include "qvlogger/log.h"

namespace qvaudience_target {

bool Commander::MAX_checkClient_Segment(const Command& command) const {
  const std::string& op = command.Operator();
  if (cookie_.empty() || command.ValuesText().empty()) return false;
  bool held = false;
  bool unreadable = false;
  for (const std::string& segment : command.values) {
    const SegmentRead read = files_.Read(segment);
    if (read.refused) return false;  // the request goes on where the file may be waited for; this answer is dropped
    if (!read.ids) {
      QV_LOG("Error in reading segment csv file : ", read.error);
      unreadable = true;
      continue;
    }
    if (!held) held = read.ids->Contains(cookie_);
  }
  if (op == "=~") return held;
  if (op == "!~") return !held && !unreadable;
  return false;
}

}  // namespace qvaudience_target
