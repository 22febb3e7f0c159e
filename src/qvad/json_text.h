// The JSON text of a record for a member of the answer. An encoding failure is logged ("Error " and what failed)
// and what was written so far is used: the answer goes out either way.
#pragma once

#include <string>

#include "json/encode.h"
#include "qvlogger/log.h"

namespace qvad {

template <typename Record>
std::string JsonOf(const Record& record) {
  std::string json;
  auto status = qvjson::Encode(record, json);
  if (status != qvjson::EncodeStatus::kOk) QV_LOG("Error ", qvjson::DescribeEncodeStatus(status));
  return json;
}

}  // namespace qvad
