// The candidate list: the one currency between the stages of a bid pipeline.
//
// Ordered as the search produced it (result-set order after its filters); every later stage keeps the relative
// order of the records it keeps. The same ad may stand in a list more than once (one private-deal copy per
// matching deal). An empty list means no candidates.
#pragma once

#include <vector>

#include "qvgetad/getad.h"

namespace qvgetad {

using CandidateList = std::vector<GetAd>;

}  // namespace qvgetad
