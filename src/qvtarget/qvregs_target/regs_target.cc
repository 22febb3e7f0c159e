/*
 * Runs the regulation pass. The COPPA flag comes from the 3.0 regulations, else the 2.5 ones, else
 * 0, and each candidate's regulation calls are evaluated against it.
 */
#include "qvtarget/qvregs_target/regs_target.h"

#include <utility>

#include "qvtarget/qvregs_target/commander.h"

namespace qvregs_target {

void CheckRegsCriteria(const openrtb3::Regulations* regs, const openrtb25::Regulations* regs25,
                       qvrule::CandidateView& ads, qvrule::PassOptions options) {
  // A 3.0 record wins even when its flag is 0; the 2.5 flag is read only when no 3.0 record is
  // given.
  const int64_t coppa = regs != nullptr ? regs->Coppa : (regs25 != nullptr ? regs25->Coppa : 0);
  const Commander commander(coppa);
  qvrule::RunPass(ads, qvrule::Family::kRegs, commander, options);
}

qvgetad::CandidateList CheckRegsCriteria(const openrtb3::Regulations* regs, const openrtb25::Regulations* regs25,
                                         qvgetad::CandidateList ads, qvrule::PassOptions options) {
  return qvrule::OverList(std::move(ads),
                          [&](qvrule::CandidateView& view) { CheckRegsCriteria(regs, regs25, view, options); });
}

}  // namespace qvregs_target
