// The contract of the stages of a bid pipeline: the ad search that makes a candidate list, and the stages that
// narrow it (targeting, source filter, request-extension filter, metric filter).
//
// A stage is a plain call on one StageInput (stage_input.h). A narrowing stage takes the list and returns the
// ads it keeps: it only drops ads, and the ones it keeps are the very records it was given, in their order. A
// stage handles its own failures where it can keep what it has (FilterStage below): the line
// "Error occured : " <failure> " Recovered from panic" is logged and the ads kept so far are handed on. Whatever
// still escapes a stage is caught by the stage chain (qvad/stage_chain.h), which logs the same line and goes on
// with an empty list for that media kind: a failing stage never fails the whole request.
#pragma once

#include <source_location>

#include "qvgetad/candidate_list.h"
#include "qvgetad/stage_input.h"
#include "qvlogger/recovered_failure.h"

namespace qvgetad {

// The stages one media kind of one impression or item runs through. The stage chain alone knows their order
// and when each runs; an implementation knows nothing of its neighbours. The live set is bound at the
// composition root (server/wiring.h); tests give fakes.
class Stages {
 public:
  virtual ~Stages() = default;

  // The ad search of `in.kind()`: the first candidate list.
  virtual CandidateList Search(const StageInput& in) const = 0;
  // Whether the search of `kind` asks a store on every request (nothing kept in the process in front of it): a
  // request that asks for such a kind is not tried where no store may be waited for. None by default.
  virtual bool SearchAlwaysAsksStores(MediaKind /*kind*/) const { return false; }
  // The targeting driver: the ads whose campaign limitation texts hold for the request.
  virtual CandidateList Targeting(CandidateList ads, const StageInput& in) const = 0;
  // The source filter.
  virtual CandidateList SourceFilter(CandidateList ads, const StageInput& in) const = 0;
  // The request-extension filter (OpenRTB 3.0 requests that carry an extension).
  virtual CandidateList ExtensionFilter(CandidateList ads, const StageInput& in) const = 0;
  // The metric filter (an impression or item with a metric list; never native).
  virtual CandidateList MetricFilter(CandidateList ads, const StageInput& in) const = 0;
};

// Runs `keep(const GetAd&) -> bool` over `ads` in order and returns the ads it kept. When `keep` throws, the
// failure is logged (at `where`, the stage's own call) and the ads kept before the failing one are returned.
template <typename Keep>
CandidateList FilterStage(CandidateList ads, Keep&& keep,
                          const std::source_location& where = std::source_location::current()) noexcept {
  try {
    ads.KeepIf(keep);
  } catch (...) {
    qvlogger::LogCurrentFailure(where);
  }
  return ads;
}

}  // namespace qvgetad
