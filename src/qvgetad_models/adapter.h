// The shape of every media adapter: the pipeline stage that runs one ad search and hands on its list.
#pragma once

#include <source_location>
#include <utility>

#include "qvgetad/candidate_list.h"
#include "qvgetad/stage.h"
#include "qvgetad_models/search_result.h"
#include "qvlogger/recovered_failure.h"

namespace qvgetad_models {

// Runs `search` () -> AdSearchResult, calls `on_result(const AdSearchResult&)` (the adapter's debug lines and
// its log line of a search error) and returns the list: empty after a search error. A failure (any exception)
// is logged at `where` and gives an empty list; nothing escapes.
template <typename Search, typename OnResult>
qvgetad::CandidateList RunAdapter(Search&& search, OnResult&& on_result,
                                  const std::source_location& where = std::source_location::current()) noexcept {
  try {
    AdSearchResult result = std::forward<Search>(search)();
    on_result(static_cast<const AdSearchResult&>(result));
    return std::move(result.list);
  } catch (...) {
    qvlogger::LogCurrentFailure(where);
    return {};
  }
}

}  // namespace qvgetad_models
