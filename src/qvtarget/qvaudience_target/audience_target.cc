/*
 * Runs the audience family's pass. A Commander over the cookie id and the shared segment files
 * answers the audience rule, and RunPass applies it to the candidate view. The list overload wraps
 * this in OverList.
 */
#include "qvtarget/qvaudience_target/audience_target.h"

#include <utility>

#include "qvtarget/qvaudience_target/commander.h"

namespace qvaudience_target {

void CheckAudienceCriteria(std::string_view cookie, qvrule::CandidateView& ads, const SegmentFiles& files,
                           qvrule::PassOptions options) {
  const Commander commander(cookie, files);
  qvrule::RunPass(ads, qvrule::Family::kAudience, commander, options);
}

qvgetad::CandidateList CheckAudienceCriteria(std::string_view cookie, qvgetad::CandidateList ads,
                                             const SegmentFiles& files, qvrule::PassOptions options) {
  return qvrule::OverList(std::move(ads),
                          [&](qvrule::CandidateView& view) { CheckAudienceCriteria(cookie, view, files, options); });
}

}  // namespace qvaudience_target
