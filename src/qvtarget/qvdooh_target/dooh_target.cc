/*
 * Runs the out-of-home rule pass by reading the DOOH object into a view and binding a commander to
 * it for the shared pass.
 */
#include "qvtarget/qvdooh_target/dooh_target.h"

#include <utility>

#include "qvtarget/qvdooh_target/commander.h"

namespace qvdooh_target {

void CheckDoohCriteria(const openrtb3::Dooh& dooh, qvrule::CandidateView& ads, qvrule::PassOptions options) {
  // The view lives on this frame, so the commander's reference stays valid throughout the pass.
  const DoohView view = ReadDooh(dooh);
  const Commander commander(view);
  qvrule::RunPass(ads, qvrule::Family::kDooh, commander, options);
}

qvgetad::CandidateList CheckDoohCriteria(const openrtb3::Dooh& dooh, qvgetad::CandidateList ads,
                                         qvrule::PassOptions options) {
  return qvrule::OverList(std::move(ads), [&](qvrule::CandidateView& view) { CheckDoohCriteria(dooh, view, options); });
}

}  // namespace qvdooh_target
