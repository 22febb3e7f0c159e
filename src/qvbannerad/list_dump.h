// The plain text dump of a candidate list that the OpenRTB 3.0 banner stage writes to standard output:
// "[{v1 v2 ...} {...}]", every field of every record in field order, values in their plain text form (a nullable
// value as "{value valid}", the data objects as "map[1:a 2:b]").
#pragma once

#include <string>

#include "qvgetad/candidate_list.h"

namespace qvbannerad {

void AppendListDump(std::string& out, const qvgetad::CandidateList& list);

}  // namespace qvbannerad
