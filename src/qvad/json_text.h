// The JSON text of a record for a member of the answer. An encoding failure is logged ("Error " and what failed)
// and what was written so far is used: the answer goes out either way.
#pragma once

#include <string>

#include "json/encode.h"
#include "qvextrafunc/scratch_text.h"
#include "qvlogger/log.h"

namespace qvad {

// The scratch text (qvextrafunc/scratch_text.h) a member is encoded into before it is copied out.
struct AnswerMemberText;

// Encoded where the thread's last member was and copied out once at its size: a fresh text would allocate and
// copy again at every doubling of a member that holds a whole markup.
template <typename Record>
std::string JsonOf(const Record& record) {
  std::string& json = qvextrafunc::ScratchText<AnswerMemberText>();
  auto status = qvjson::Encode(record, json);
  if (status != qvjson::EncodeStatus::kOk) QV_LOG("Error ", qvjson::DescribeEncodeStatus(status));
  return std::string(json);
}

}  // namespace qvad
