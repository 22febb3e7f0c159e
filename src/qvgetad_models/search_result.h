// What every ad search returns.
#pragma once

#include "qvdb/error.h"
#include "qvgetad/candidate_list.h"

namespace qvgetad_models {

// On success `err` is empty and `list` holds the candidates; on a failure `err` holds it and `list` is empty.
struct AdSearchResult {
  qvgetad::CandidateList list;
  qvdb::Error err;
};

}  // namespace qvgetad_models
