/*
 * Runs the block-list pass. The request's three block lists are read once, from the 3.0
 * restrictions or the 2.5 record, and each candidate's block-list calls are evaluated against
 * them.
 */
#include "qvtarget/qvrestrict_target/restrict_target.h"

#include <utility>

#include "qvtarget/qvrestrict_target/commander.h"

namespace qvrestrict_target {

void CheckRestrictCriteria(const openrtb3::Restrictions* restrictions, const openrtb25::Restrictions* restrictions25,
                           qvrule::CandidateView& ads, qvrule::PassOptions options) {
  const RestrictView view = ReadRestrictions(restrictions, restrictions25);
  const Commander commander(view);
  qvrule::RunPass(ads, qvrule::Family::kRestrict, commander, options);
}

qvgetad::CandidateList CheckRestrictCriteria(const openrtb3::Restrictions* restrictions,
                                             const openrtb25::Restrictions* restrictions25, qvgetad::CandidateList ads,
                                             qvrule::PassOptions options) {
  // The list form reuses the view form through OverList. The restriction pointers are captured by
  // reference and are used only during this call.
  return qvrule::OverList(std::move(ads), [&](qvrule::CandidateView& view) {
    CheckRestrictCriteria(restrictions, restrictions25, view, options);
  });
}

}  // namespace qvrestrict_target
