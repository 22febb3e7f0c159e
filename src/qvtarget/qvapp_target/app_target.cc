/*
 * Runs the app family's pass. The request's app is read once into an AppView, a Commander over it
 * answers the app rules, and RunPass applies them to the candidate view. The list overload wraps
 * this in OverList.
 */
#include "qvtarget/qvapp_target/app_target.h"

#include <utility>

#include "qvtarget/qvapp_target/commander.h"

namespace qvapp_target {

void CheckAppCriteria(const openrtb3::App* app, const openrtb25::App* app25, qvrule::CandidateView& ads,
                      qvrule::PassOptions options) {
  const AppView view = ReadApp(app, app25);
  const Commander commander(view);
  qvrule::RunPass(ads, qvrule::Family::kApp, commander, options);
}

qvgetad::CandidateList CheckAppCriteria(const openrtb3::App* app, const openrtb25::App* app25,
                                        qvgetad::CandidateList ads, qvrule::PassOptions options) {
  return qvrule::OverList(std::move(ads),
                          [&](qvrule::CandidateView& view) { CheckAppCriteria(app, app25, view, options); });
}

}  // namespace qvapp_target
