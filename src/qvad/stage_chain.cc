/*
 * Runs the bid stages of one media kind in a fixed order, each on the list the previous stage
 * returned, and wraps every stage in a catch that logs the failure and hands on an empty list. The
 * chain ends early only when the search finds nothing; the extension and metric filters run only
 * when the input carries what they filter on.
 */
#include "qvad/stage_chain.h"

#include <utility>

#include "qvlogger/recovered_failure.h"

namespace qvad {
namespace {

using qvgetad::CandidateList;
using qvgetad::MediaKind;
using qvgetad::StageInput;

// Runs one stage; a failure that escapes it is logged here and leaves nothing to hand on.
template <typename Stage>
CandidateList Guarded(Stage&& stage) noexcept {
  try {
    return stage();
  } catch (...) {
    qvlogger::LogCurrentFailure();
    return {};
  }
}

// When an OpenRTB 2.5 impression is present, its metric list alone decides and the 3.0 item is not
// looked at.
bool HasMetrics(const StageInput& in) {
  if (in.imp25()) return !in.imp25()->Metric.empty();
  return in.item3() && !in.item3()->Metric.empty();
}

bool HasExtension(const StageInput& in) { return in.request3() && !in.request3()->Ext.empty(); }

}  // namespace

CandidateList RunStageChain(const qvgetad::Stages& stages, const StageInput& in) noexcept {
  CandidateList ads = Guarded([&] { return stages.Search(in); });
  // Only an empty search result ends the chain; an empty list from a later stage still goes
  // through the remaining filters.
  if (ads.empty()) return ads;
  ads = Guarded([&] { return stages.Targeting(std::move(ads), in); });
  ads = Guarded([&] { return stages.SourceFilter(std::move(ads), in); });
  if (HasExtension(in)) ads = Guarded([&] { return stages.ExtensionFilter(std::move(ads), in); });
  if (in.kind() != MediaKind::kNative && HasMetrics(in)) {
    ads = Guarded([&] { return stages.MetricFilter(std::move(ads), in); });
  }
  return ads;
}

}  // namespace qvad
