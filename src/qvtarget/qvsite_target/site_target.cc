/*
 * Runs the site pass. The 3.0 site, else the 2.5 site, is read into one view, and each candidate's
 * site calls are evaluated against it.
 */
#include "qvtarget/qvsite_target/site_target.h"

#include <utility>

#include "qvtarget/qvsite_target/commander.h"

namespace qvsite_target {

void CheckSiteCriteria(const openrtb3::Site* site, const openrtb25::Site* site25, qvrule::CandidateView& ads,
                       qvrule::PassOptions options) {
  // With neither site the view is marked not present, so the text and list rules are false.
  const SiteView view = ReadSite(site, site25);
  const Commander commander(view);
  qvrule::RunPass(ads, qvrule::Family::kSite, commander, options);
}

qvgetad::CandidateList CheckSiteCriteria(const openrtb3::Site* site, const openrtb25::Site* site25,
                                         qvgetad::CandidateList ads, qvrule::PassOptions options) {
  return qvrule::OverList(std::move(ads),
                          [&](qvrule::CandidateView& view) { CheckSiteCriteria(site, site25, view, options); });
}

}  // namespace qvsite_target
