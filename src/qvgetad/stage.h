// The contract of a pipeline stage that narrows a candidate list (the targeting passes and the source,
// request-extension and metric filters), and the failure line every stage writes.
//
// A stage is a plain call: it takes the list, returns the ads it keeps and never throws. It only drops ads: the
// ones it keeps are the very records it was given, in their order. A failure inside the stage (any exception)
// ends it: the line "Error occured : " <failure> " Recovered from panic" is logged and the ads kept so far are
// handed on.
#pragma once

#include <cstddef>
#include <source_location>
#include <utility>

#include "qvgetad/candidate_list.h"

namespace qvgetad {

// Logs the failure being handled, as the line of operands "Error occured : ", its text and
// " Recovered from panic", at `where`. Call it only inside a catch block.
void LogRecoveredFailure(const std::source_location& where) noexcept;

// Runs `keep(const GetAd&) -> bool` over `ads` in order and returns the ads it kept. When `keep` throws, the
// failure is logged (at `where`, the stage's own call) and the ads kept before the failing one are returned.
template <typename Keep>
CandidateList FilterStage(CandidateList ads, Keep&& keep,
                          const std::source_location& where = std::source_location::current()) noexcept {
  size_t kept = 0;
  try {
    for (size_t i = 0; i < ads.size(); ++i) {
      if (!keep(static_cast<const GetAd&>(ads[i]))) continue;
      if (kept != i) ads[kept] = std::move(ads[i]);
      ++kept;
    }
  } catch (...) {
    LogRecoveredFailure(where);
  }
  // Positions from `kept` on hold dropped records or the husks of moved ones.
  ads.erase(ads.begin() + static_cast<std::ptrdiff_t>(kept), ads.end());
  return ads;
}

}  // namespace qvgetad
